/*
 * Joins the screen's settings to the broker: it merges remote and local changes, passes commands
 * to the page and publishes reports. Calls from the store, the site views and the broker's thread
 * become jobs on one worker, where Core's changing state is used without locks; settings() and
 * answer() queue nothing and must be called there. The constructor queues load_files() ahead of
 * start()'s begin(), so the cached states are merged before the link exists. Settings changes pass
 * through changing(), which compares before and after. After end() no report is published.
 */
#include "fleet/screen_link.h"

#include "base/paths.h"
#include "fleet/broker_link.h"
#include "fleet/desired_state.h"
#include "fleet/remote_cache.h"
#include "fleet/reported_document.h"
#include "fleet/shown_state.h"
#include "ipc/window_label.h"
#include "rules/process_memory.h"
#include "rules/report_count.h"
#include "store/file_system.h"
#include "store/store_path.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <map>
#include <utility>

namespace veloria::fleet {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The page's own period when none is set: App.vue's default.
constexpr std::chrono::milliseconds kPagePeriod{5000};

// tm_gmtoff is in seconds east of UTC and includes summer time as it applies at `time`, for
// example 3600 for +01:00.
std::chrono::seconds utc_offset_at(WallTime time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace

// Held by ScreenLink, while queued and delayed jobs hold it weakly, stop()'s aside: a job that
// comes up after the core has gone does nothing. It must be made with make_shared, as
// weak_from_this() is empty otherwise and the jobs would be dropped without a word.
struct ScreenLink::Core : BrokerLink::Owner, std::enable_shared_from_this<ScreenLink::Core> {
  Core(RemoteConfig c, std::string f, base::SerialExecutor& w, LinkOptions o)
      : config(std::move(c)),
        folder(std::move(f)),
        worker(w),
        options(std::move(o)),
        started(SteadyClock::now()),
        merge(config.groups) {
    if (!options.memory) {
      options.memory = []() -> std::optional<std::uint64_t> {
        const std::uint64_t pss = rules::process_tree_pss(getpid());
        // A sum of 0 stands for a measurement that gave nothing, and is reported as null instead
        // of as no memory used.
        if (pss == 0) return std::nullopt;
        return pss;
      };
    }
    if (!options.say) {
      options.say = [](const std::string& line) { std::cerr << line << std::endl; };
    }
  }

  const RemoteConfig config;
  const std::string folder;
  base::SerialExecutor& worker;
  LinkOptions options;
  const SteadyClock::time_point started;

  // Everything below: on the worker only.
  LinkPorts ports;
  std::unique_ptr<BrokerLink> link;
  bool stopped = false;
  SettingsMerge merge;
  store::Entries local;
  // Nothing clears it after a recovery, so a report can carry an old error; its time tells how
  // old.
  std::optional<LastError> last_error;
  // Counted by kind, so that a failure that keeps coming does not silence the first line about
  // another.
  std::map<std::string, rules::ReportCount> failures;
  // Measured once a period by every_period(); reports in between repeat the latest figure.
  std::optional<std::uint64_t> memory;
  // The commands waiting for the page's answer; each entry's address keys its time-out.
  std::map<std::string, std::unique_ptr<int>> waiting;
  // A report whose picture is being taken, and whether another is wanted after it.
  bool reporting = false;
  bool report_again = false;
  // Keys of the delayed jobs.
  const int cache_key = 0;
  // Jobs are told apart by the addresses of these members, not by their equal values.
  const int period_key = 0;

  std::string path_of(const char* name) const {
    return base::join_path({folder, name}, base::PathStyle::posix);
  }

  // Runs `job` on the worker with the core, unless the core has gone.
  template <typename Job>
  void on_worker(Job job) {
    // The locked pointer keeps the core alive until the job returns.
    worker.submit([weak = weak_from_this(), job = std::move(job)]() mutable {
      if (auto self = weak.lock()) job(*self);
    });
  }

  // --- the files at start ---

  void load_files() {
    store::FileSystem& fs = store::system_file_system();
    const store::FileContent content = fs.read(path_of(kLocalSettingsName));
    if (content.kind == store::FileContent::Kind::kRead) {
      // A file the store cannot read opens as empty settings there too.
      if (auto entries = store::decode_settings(content.bytes)) local = std::move(*entries);
    }
    merge.set_local(local);
    const RemoteCacheReading cache =
        load_remote_cache(fs, path_of(kRemoteCacheName), config.groups);
    if (!cache.problem.empty()) {
      options.say("veloria-display: " + cache.problem + "; starting without the remote states");
    }
    // Restored directly and not through changing(): these states come from the cache, so they need
    // neither an event nor another write of it.
    for (const auto& [source, state] : cache.states) merge.restore(source, state);
  }

  // --- changes of the settings in force ---

  // Runs `change`, then tells the page, writes the cache and reports as what changed asks.
  template <typename Change>
  void changing(Change change) {
    // Copies taken before `change` runs are what the results are compared with. `change` returns
    // true to ask for a report even if the settings in force stay the same, as receive() does for
    // a payload that is not a repeat.
    const SettingsInForce before = merge.in_force();
    const auto accepted_before = merge.accepted();
    const bool report = change();
    if (merge.in_force() != before) {
      if (ports.emit) ports.emit(kSettingsEvent, settings());
    }
    if (merge.accepted() != accepted_before) {
      // The write is delayed, and save_cache() takes the accepted states when it runs, so changes
      // made meanwhile are in it too.
      worker.schedule(&cache_key, options.cache_delay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->save_cache();
      });
    }
    if (report || merge.in_force() != before) request_report();
  }

  Json settings() const {
    Json values = Json::object();
    const SettingsInForce in_force = merge.in_force();
    const std::vector<std::string> managed = merge.managed();
    // at() throws on a missing key, so this rests on managed() naming only keys that are in force.
    for (const std::string& key : managed) values[key] = in_force.at(key).value;
    return Json{{"values", std::move(values)}, {"managed", managed}, {"id", config.id}};
  }

  void save_cache() {
    const store::IoStatus status =
        save_remote_cache(store::system_file_system(), path_of(kRemoteCacheName), merge.accepted());
    if (!status.ok()) {
      options.say("veloria-display: " + path_of(kRemoteCacheName) +
                  " cannot be written: " + status.message());
    }
  }

  // The source a desired-state topic belongs to; "" for none of this screen's.
  std::string source_of(const std::string& topic) const {
    // Whole topics are compared, so one for another screen or for a group not in remote.json gives
    // "", and receive() ignores it.
    if (topic == screen_topic(config.id, "desired")) return kScreenSource;
    for (const std::string& group : config.groups) {
      if (topic == group_topic(group, "desired")) return group_source(group);
    }
    return "";
  }

  void receive(const std::string& topic, const std::string& payload) {
    if (topic == screen_topic(config.id, "cmd")) {
      command(payload);
      return;
    }
    const std::string source = source_of(topic);
    if (source.empty()) return;
    changing([&] {
      return merge.receive(source, payload, std::chrono::system_clock::now()) != Receipt::kRepeated;
    });
  }

  void local_change(const Json& payload) {
    if (!payload.is_object()) return;
    const auto path = payload.find("path");
    const auto key = payload.find("key");
    if (path == payload.end() || key == payload.end() || !key->is_string()) return;
    // The page's store.json, as the store resolves it.
    const store::StorePath local_path =
        store::resolve_store_path(kLocalSettingsName, folder, base::PathStyle::posix);
    // `local` mirrors store.json alone; a change to any other file must not get into it.
    if (!local_path.file || *path != *local_path.file) return;
    const bool exists = payload.value("exists", false);
    const Json value = payload.value("value", Json());
    changing([&] {
      const std::string name = key->get<std::string>();
      if (exists) {
        local[name] = value;
      } else {
        local.erase(name);
      }
      merge.set_local(local);
      // Only the power button and Escape write it: a switch at the screen.
      if (name == "power" && exists) merge.hold(name, value);
      // A local change asks for no report by itself; changing() still makes one if the settings in
      // force moved.
      return false;
    });
  }

  // --- commands ---

  void acknowledge(const Json& id, bool ok, const std::string& error) {
    // There is no link before begin(), and an acknowledgement is then dropped. It is sent
    // unretained, unlike the report, because it concerns one command and would mislead a later
    // subscriber.
    if (!link) return;
    link->publish(screen_topic(config.id, "ack"), command_ack(id, ok, error).dump(), false, 1);
  }

  void command(const std::string& payload) {
    CommandReading reading = read_command(payload);
    if (!reading.command) {
      acknowledge(reading.id, false, reading.refusal);
      return;
    }
    const std::string id = reading.command->id;
    // The second command is refused and the first goes on waiting. Taking it in would replace the
    // first one's key and with it the only handle on its time-out.
    if (waiting.count(id) != 0) {
      acknowledge(id, false, "a command with this id still waits for the page");
      return;
    }
    auto& key = waiting[id];
    // The int's value is unused. Its own allocation gives an address that stays the same for as
    // long as the entry lives, whatever happens to the map.
    key = std::make_unique<int>(0);
    worker.schedule(key.get(), options.answer_limit, [weak = weak_from_this(), id] {
      if (auto self = weak.lock()) self->unanswered(id);
    });
    // Told last, when the entry and its time-out exist, so that the page's answer finds the
    // command waiting.
    if (ports.emit) ports.emit(kCommandEvent, Json{{"id", id}, {"op", "reload"}});
  }

  // Whichever of answer() and unanswered() removes the entry sends the acknowledgement, so a
  // command gets one and not both. An answer after the time-out finds no entry and returns false.
  bool answer(const std::string& id, bool ok, const std::string& error) {
    const auto it = waiting.find(id);
    if (it == waiting.end()) return false;
    // Cancelled before the erase, which frees the int: its address could then be given to another
    // command's key.
    worker.cancel(it->second.get());
    waiting.erase(it);
    acknowledge(id, ok, error);
    return true;
  }

  void unanswered(const std::string& id) {
    if (waiting.erase(id) == 0) return;
    acknowledge(id, false, kPageDidNotAnswer);
  }

  // --- the report ---

  void request_report() {
    // Without a post function, which begin() brings, no picture can be taken. Requests made while
    // a report is under way merge into one: three of them set report_again three times and bring a
    // single further report.
    if (!ports.post || stopped) return;
    if (reporting) {
      report_again = true;
      return;
    }
    reporting = true;
    // The picture is taken on the UI thread and the result returns to the worker, where
    // publish_report() clears `reporting`. It is submitted even with no picture, or `reporting`
    // would stay set and block later reports.
    ports.post([weak = weak_from_this(), picture = ports.picture, worker = &worker] {
      std::optional<services::SitePort::Picture> seen;
      if (picture) seen = picture();
      worker->submit([weak, seen] {
        if (auto self = weak.lock()) self->publish_report(seen);
      });
    });
  }

  // The longest time one address may stay up, which shown_state() gets as the period. With
  // intervalTime 8000 and playlist items of 5 and 12.5 seconds it is max(8000, 5000, 12500) =
  // 12500 ms.
  std::chrono::milliseconds period_in_force(const SettingsInForce& settings) const {
    std::chrono::milliseconds period = kPagePeriod;
    if (const auto it = settings.find("intervalTime");
        it != settings.end() && it->second.value.is_number()) {
      period = std::chrono::milliseconds(it->second.value.get<std::int64_t>());
    }
    // A playlist shows each address for its own time.
    if (const auto it = settings.find("playlist");
        it != settings.end() && it->second.value.is_array()) {
      for (const Json& item : it->second.value) {
        if (item.is_object() && item.contains("seconds") && item["seconds"].is_number()) {
          period = std::max(period, std::chrono::milliseconds(static_cast<std::int64_t>(
                                        item["seconds"].get<double>() * 1000)));
        }
      }
    }
    return period;
  }

  // A "power" in force decides, otherwise the local one; with neither the display counts as off.
  // Only the JSON value true means on, so 1 or the text "true" does not.
  bool display_on(const SettingsInForce& settings) const {
    if (const auto it = settings.find("power"); it != settings.end()) {
      return it->second.value == Json(true);
    }
    const auto it = local.find("power");
    return it != local.end() && it->second == Json(true);
  }

  void publish_report(const std::optional<services::SitePort::Picture>& picture) {
    // Cleared first, because the request at the end would otherwise only set report_again once
    // more and start nothing.
    reporting = false;
    if (stopped) return;
    ReportedInputs inputs;
    inputs.at = std::chrono::system_clock::now();
    inputs.utc_offset = utc_offset_at(inputs.at);
    inputs.version = options.version;
    inputs.uptime_s =
        std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - started).count();
    inputs.settings = merge.in_force();
    inputs.revs = merge.revs();
    inputs.shows = shown_state(picture, display_on(inputs.settings),
                               period_in_force(inputs.settings), SteadyClock::now());
    inputs.last_error = last_error;
    inputs.refused = merge.refused();
    if (picture) {
      inputs.page_recoveries = picture->page_recoveries;
      inputs.site_recoveries = picture->site_recoveries;
    }
    inputs.memory = memory;
    if (link) {
      // Retained, so that a subscriber who comes later gets the latest report at once.
      link->publish(screen_topic(config.id, "reported"), reported_document(inputs).dump(), true, 1);
    }
    if (std::exchange(report_again, false)) request_report();
  }

  void every_period() {
    if (stopped) return;
    memory = options.memory();
    request_report();
    // Each run schedules the next, so the chain ends when end() cancels the waiting one or a run
    // finds `stopped` set.
    worker.schedule(&period_key, options.report_period, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->every_period();
    });
  }

  // --- the link's thread and its end ---

  void begin(LinkPorts given) {
    // A second start, or one that comes after the end, changes nothing. The ports are set before
    // every_period(), whose first report needs them.
    if (link || stopped) return;
    ports = std::move(given);
    link = std::make_unique<BrokerLink>(config, *this);
    every_period();
  }

  void failure(const std::string& kind, const std::string& text) {
    // Set before the count is asked, so the next report has the latest error even when no line is
    // written for it. No report is requested here.
    last_error = LastError{text, std::chrono::system_clock::now()};
    rules::ReportCount& count = failures[kind];
    if (!count.add()) return;
    if (count.first()) {
      options.say("veloria-display: the link to the broker: " + text);
    } else {
      options.say("veloria-display: the link to the broker: " + kind + ", " +
                  std::to_string(count.count()) + " times so far; the latest: " + text);
    }
  }

  void end() {
    if (stopped) return;
    // Set first, so that nothing below can start another report. Commands still waiting are
    // dropped without an acknowledgement.
    stopped = true;
    worker.cancel(&period_key);
    for (const auto& [id, key] : waiting) worker.cancel(key.get());
    waiting.clear();
    if (link) {
      // Has to go out before stop(), which ends the thread that carries it.
      link->publish_acknowledged(screen_topic(config.id, "status"), kStatusOffline, true,
                                 kOfflineBound);
      link->stop(BrokerLink::kDefaultStopBound);
    }
    // cancel() hands back the pending job, or an empty function if there is none. Running it now
    // saves states accepted within the last cache_delay, which would otherwise be lost.
    if (std::function<void()> save = worker.cancel(&cache_key)) save();
  }

  // BrokerLink::Owner, on the link's thread.
  void connected() override {
    // Each connection brings a fresh report, so the broker learns what changed while the screen
    // was away.
    on_worker([](Core& core) { core.request_report(); });
  }
  void message(const std::string& topic, const std::string& payload, bool) override {
    on_worker([topic, payload](Core& core) { core.receive(topic, payload); });
  }
  void failed(std::string_view kind, const std::string& text) override {
    // The kind is copied into a string, as the view may not outlast this call while the job runs
    // later.
    on_worker([kind = std::string(kind), text](Core& core) { core.failure(kind, text); });
  }
};

ScreenLink::ScreenLink(RemoteConfig config, std::string folder, base::SerialExecutor& worker,
                       LinkOptions options)
    : core_(std::make_shared<Core>(std::move(config), std::move(folder), worker,
                                   std::move(options))) {
  // Queued here and not in Core's constructor, where no shared pointer owns the core yet and
  // weak_from_this() would be empty.
  core_->on_worker([](Core& core) { core.load_files(); });
}

ScreenLink::~ScreenLink() {
  stop();
}

void ScreenLink::start(LinkPorts ports) {
  core_->on_worker(
      [ports = std::move(ports)](Core& core) mutable { core.begin(std::move(ports)); });
}

Json ScreenLink::settings() const {
  return core_->settings();
}

bool ScreenLink::answer(const std::string& id, bool ok, const std::string& error) {
  return core_->answer(id, ok, error);
}

void ScreenLink::store_changed(const Json& payload) {
  core_->on_worker([payload](Core& core) { core.local_change(payload); });
}

void ScreenLink::site_loaded(const std::string& window_label, const Json&) {
  // The report's picture is the main window's, so loads elsewhere do not matter. The load report
  // only prompts a new one; its content is not used.
  if (window_label != ipc::kMainWindowLabel) return;
  core_->on_worker([](Core& core) { core.request_report(); });
}

// Runs both at exit and from the destructor; end() returns at once the second time.
void ScreenLink::stop() {
  // After the worker has shut down nothing else runs there: the end may run here.
  if (!core_->worker.run_and_wait([core = core_] { core->end(); })) core_->end();
}

}  // namespace veloria::fleet
