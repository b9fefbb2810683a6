// The screen's link and the fleet service against a broker of the test's own (test_broker.h),
// with stand-ins for the program around them: a page that keeps the events it gets, a serial
// executor for the UI thread, and site views whose picture the test sets. What the screen
// publishes is read with a watcher client.
#include "fleet/screen_link.h"
#include "fleet/broker_link.h"
#include "fleet/fleet_service.h"
#include "fleet/remote_cache.h"

#include "test_broker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veloria::fleet {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The topics, the config and the expected "id" members all use this one id.
constexpr char kId[] = "kiosk-8";

// The program's page as the link reaches it: every event it was sent.
class StandInPage {
 public:
  // Events are appended and not removed, so a later wait can still find an event that came before
  // it.
  void emit(const std::string& event, const Json& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({event, payload});
    changed_.notify_all();
  }
  // Waits for an event `event` whose payload `matches`; the payload, or nullopt after the
  // patience.
  std::optional<Json> wait_event(const std::string& event,
                                 const std::function<bool(const Json&)>& matches) {
    // The predicate runs under this lock and is checked before the first wait, so an event that
    // has already arrived is found without a delay. wait_for lets go of the lock while it sleeps,
    // which lets emit in.
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<Json> found;
    changed_.wait_for(lock, kPatience, [&] {
      // The loop does not stop at the first match, so the newest matching payload is the one
      // returned.
      for (const auto& [name, payload] : events_) {
        if (name == event && matches(payload)) found = payload;
      }
      return found.has_value();
    });
    return found;
  }
  // Counts what has arrived so far and does not wait. A test first waits for something that
  // follows the event, such as a report or an ack.
  int count(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& [name, payload] : events_) n += name == event ? 1 : 0;
    return n;
  }

 private:
  // Guards events_, which the link's side fills while the test thread reads it.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;
};

// The site views: the picture the test sets; asked only on the stand-in UI thread.
class StandInSites : public services::SitePort {
 public:
  explicit StandInSites(base::SerialExecutor& ui) : ui_(ui) {}
  void set(services::SitePort::Picture picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    picture_ = std::move(picture);
  }
  // Returns nullopt until a test has set a picture. The checks are EXPECT, not ASSERT, because
  // ASSERT returns without a value and does not compile in a function that returns one.
  std::optional<Picture> picture(const std::string& window_label) override {
    EXPECT_TRUE(ui_.on_worker()) << "the site views were asked off the UI thread";
    EXPECT_EQ(window_label, "main");
    std::lock_guard<std::mutex> lock(mutex_);
    return picture_;
  }
  // The link is expected to ask for the picture and not to drive the display. A call here or to
  // clear marks the test as failed but lets it run on.
  std::optional<Load> load(const std::string&, const std::string&, const LoadOptions&) override {
    ADD_FAILURE() << "the link loaded something";
    return std::nullopt;
  }
  std::optional<bool> show(const std::string&, std::uint32_t) override { return std::nullopt; }
  bool shown(const std::string&, std::optional<Shown>&) override { return false; }
  bool cover(const std::string&, const std::vector<Area>&) override { return false; }
  bool clear(const std::string&) override {
    ADD_FAILURE() << "the link cleared the display";
    return false;
  }

 private:
  // A reference, so the executor must outlive this object. The fixture declares ui before sites
  // for that.
  base::SerialExecutor& ui_;
  std::mutex mutex_;
  std::optional<Picture> picture_;
};

std::string screen(const std::string& leaf) {
  return screen_topic(kId, leaf);
}

// Parses without exceptions: text that is not JSON gives a discarded value, which callers test
// with is_discarded().
Json parsed(const std::string& payload) {
  return Json::parse(payload, nullptr, false);
}

// The member at `pointer` ("/settings/url/from"), or null where there is none.
Json field(const Json& document, const std::string& pointer) {
  // The contains check comes first because at() throws for a missing member. A member that is null
  // and one that is absent look the same to the caller.
  const Json::json_pointer at(pointer);
  return document.contains(at) ? document.at(at) : Json();
}

// A screen in groups "lobby" then "floor-2", its link made by the test, with short delays for the
// answer and the cache write. The watcher follows what the screen publishes.
class ScreenLinkTest : public ::testing::Test {
 protected:
  // The broker must run before the watcher connects to its port. The watcher is in place before a
  // test makes a link, so it can follow the link's publishing from the start.
  ScreenLinkTest() {
    broker.start();
    watcher = std::make_unique<Watcher>(
        broker.port(),
        std::vector<std::string>{screen("reported"), screen("ack"), screen("status")});
  }
  ~ScreenLinkTest() override {
    // The link's end first: it still uses the worker and the UI stand-in.
    service.reset();
    link.reset();
    // Both executors are stopped here and not left to their destructors: page and sites are
    // declared after them and so are destroyed first, while a job still queued could use them.
    ui.shutdown();
    worker.shutdown();
  }

  RemoteConfig config() const {
    RemoteConfig config;
    config.host = "127.0.0.1";
    config.port = broker.port();
    config.id = kId;
    // The order counts: where two groups set the same key, the later one wins.
    config.groups = {"lobby", "floor-2"};
    return config;
  }

  LinkOptions options() {
    LinkOptions options;
    options.version = "9.8.7";
    options.answer_limit = 300ms;
    options.cache_delay = 50ms;
    // A fixed figure, so that the report's "memory" can be compared exactly.
    options.memory = [] { return std::optional<std::uint64_t>(4096); };
    // The lines are kept under a lock because the link may say them while the test thread reads
    // said.
    options.say = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(said_mutex);
      said.push_back(line);
    };
    return options;
  }

  LinkPorts ports() {
    LinkPorts ports;
    ports.emit = [this](const std::string& event, const Json& payload) {
      page.emit(event, payload);
    };
    // Jobs meant for the UI thread run on the ui executor, which is what the thread check in
    // StandInSites::picture looks for.
    ports.post = [this](std::function<void()> job) { ui.submit(std::move(job)); };
    ports.picture = [this] { return sites.picture("main"); };
    return ports;
  }

  // Each start uses the same folder, so a second link finds the files the first one left. The new
  // link is built before the pointer lets go of an old one, so a test that starts again resets
  // link first.
  void start_link(RemoteConfig with) {
    link = std::make_unique<ScreenLink>(std::move(with), folder.path(), worker, options());
    link->start(ports());
  }
  void start_link() { start_link(config()); }

  Json settings_in_force() {
    Json answer;
    // The link is asked on its worker. The call blocks until the job is done, so capturing the
    // local answer by reference is sound.
    worker.run_and_wait([&] { answer = link->settings(); });
    return answer;
  }

  // Waits for a reported document that `matches`; the document, or null.
  Json wait_reported(const std::function<bool(const Json&)>& matches) {
    // Stays null unless a document matches, so callers check is_null() and the result of
    // saw_matching is not needed.
    Json found;
    watcher->saw_matching(screen("reported"), [&](const std::string& payload) {
      const Json document = parsed(payload);
      if (document.is_discarded() || !matches(document)) return false;
      found = document;
      return true;
    });
    return found;
  }

  // States are retained, so the broker hands them to a link that subscribes later. Commands pass
  // false, as a retained one would be delivered again at each new subscription.
  void publish(const std::string& topic, const Json& state, bool retained = true) {
    watcher->publish(topic, state.dump(), retained);
  }

  // Members are built in this order and destroyed in reverse: the broker takes the folder, and
  // sites takes ui, so each must come after what it uses.
  testing::TempDir folder;
  Broker broker{folder};
  base::SerialExecutor worker{"svc-fleet"};
  base::SerialExecutor ui{"ui-stand-in"};
  StandInPage page;
  StandInSites sites{ui};
  std::unique_ptr<Watcher> watcher;
  // A test uses either link, with the fixture's worker, or service, which has a worker of its own.
  std::unique_ptr<ScreenLink> link;
  std::shared_ptr<FleetService> service;
  std::mutex said_mutex;
  std::vector<std::string> said;
};

TEST_F(ScreenLinkTest, ARetainedGroupStateReachesThePageAndTheReport) {
  // Published before the link starts, so the state can reach it only as a retained message.
  publish(group_topic("lobby", "desired"), {{"rev", 3}, {"url", "https://lobby.example/"}});
  start_link();

  const auto event = page.wait_event(kSettingsEvent, [](const Json& payload) {
    return field(payload, "/values/url") == "https://lobby.example/";
  });
  ASSERT_TRUE(event) << "the page was not told the group's address";
  // "managed" names the keys that remote states set, here the url alone.
  EXPECT_EQ((*event)["managed"], Json::array({"url"}));
  EXPECT_EQ((*event)["id"], kId);

  const Json reported =
      wait_reported([](const Json& document) { return field(document, "/revs/group:lobby") == 3; });
  ASSERT_FALSE(reported.is_null()) << "no report with the group's rev";
  EXPECT_EQ(reported["settings"]["url"],
            (Json{{"value", "https://lobby.example/"}, {"from", "group:lobby"}}));
  EXPECT_EQ(reported["version"], "9.8.7");
  EXPECT_EQ(reported["memory"], 4096);
  EXPECT_TRUE(reported["refused"].empty());
}

// States merge key by key: the screen's url beats both groups, while intervalTime stays with lobby
// because neither floor-2 nor the screen sets it.
TEST_F(ScreenLinkTest, TheScreensOwnStateOverridesItsGroupsAndAClearedOneFallsBack) {
  publish(group_topic("lobby", "desired"),
          {{"rev", 1}, {"url", "https://lobby.example/"}, {"intervalTime", 10000}});
  publish(group_topic("floor-2", "desired"), {{"rev", 1}, {"url", "https://floor.example/"}});
  publish(screen("desired"), {{"rev", 7}, {"url", "https://own.example/"}});
  start_link();

  // The states arrive one at a time and reports in between may hold fewer, so the wait asks for
  // all three revs as well as the final address.
  Json reported = wait_reported([](const Json& document) {
    return field(document, "/revs").size() == 3 &&
           field(document, "/settings/url/value") == "https://own.example/";
  });
  ASSERT_FALSE(reported.is_null()) << "no report with all three states";
  EXPECT_EQ(reported["settings"]["url"]["from"], "screen");
  EXPECT_EQ(reported["settings"]["intervalTime"],
            (Json{{"value", 10000}, {"from", "group:lobby"}}));

  // An empty retained payload clears the screen's state: the later group's address is in force.
  watcher->publish(screen("desired"), "", true);
  reported = wait_reported([](const Json& document) {
    return field(document, "/settings/url/value") == "https://floor.example/";
  });
  ASSERT_FALSE(reported.is_null()) << "the address did not fall back to the group's";
  EXPECT_EQ(reported["settings"]["url"]["from"], "group:floor-2");
  // Clearing takes the rev away together with the values.
  EXPECT_FALSE(reported["revs"].contains("screen"));
  EXPECT_EQ(settings_in_force()["values"]["url"], "https://floor.example/");
}

TEST_F(ScreenLinkTest, RefusedStatesAreNamedInTheReportAndChangeNothing) {
  // Rev 5 is the baseline for the cases below, so the test waits until it is reported before it
  // sends them.
  publish(screen("desired"), {{"rev", 5}, {"url", "https://own.example/"}});
  start_link();
  ASSERT_FALSE(wait_reported([](const Json& document) {
                 return field(document, "/revs/screen") == 5;
               }).is_null());

  struct Case {
    std::string payload;
    std::optional<std::uint64_t> rev;
    std::string reason;  // a part of the reason named
  };
  // The first two cases fail on the rev against 5, the next three carry a newer rev but a bad
  // value, and the last cannot be read and so has no rev. Rev 6 comes three times: a refused state
  // does not use up its rev, and each is refused for its value.
  const std::vector<Case> cases = {
      {R"({"rev": 4, "url": "https://older.example/"})", 4, "lower"},
      {R"({"rev": 5, "url": "https://other.example/"})", 5, "same rev, other content"},
      {R"({"rev": 6, "url": "ftp://files.example/"})", 6, "url"},
      {R"({"rev": 6, "intervalTime": 10})", 6, "intervalTime"},
      {R"({"rev": 6, "power": "yes"})", 6, "power"},
      {R"(not json)", std::nullopt, "JSON"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].payload);
    watcher->publish(screen("desired"), cases[i].payload, false);
    // Refusals add up in the report, so after case i the list holds i + 1 entries with the newest
    // at the back. Waiting for that size keeps an earlier report from being taken for this case's.
    const Json reported = wait_reported(
        [&](const Json& document) { return field(document, "/refused").size() == i + 1; });
    ASSERT_FALSE(reported.is_null()) << "the refusal was not reported";
    const Json& refusal = reported["refused"].back();
    EXPECT_EQ(refusal["from"], "screen");
    EXPECT_EQ(refusal["rev"], cases[i].rev ? Json(*cases[i].rev) : Json(nullptr));
    EXPECT_NE(refusal["reason"].get<std::string>().find(cases[i].reason), std::string::npos)
        << refusal["reason"];
    // A refused state is dropped whole: both the address and the rev of the last good state stay.
    EXPECT_EQ(reported["settings"]["url"]["value"], "https://own.example/");
    EXPECT_EQ(reported["revs"]["screen"], 5);
  }
  // The page heard of the one state applied, and of nothing refused.
  EXPECT_EQ(page.count(kSettingsEvent), 1);
}

TEST_F(ScreenLinkTest, RefusedCommandsAreAnsweredNegativelyAndNeverReachThePage) {
  start_link();
  // Commands are not retained, so one sent before the link is connected would be lost.
  ASSERT_TRUE(watcher->saw(screen("status"), "online"));
  struct Case {
    std::string payload;
    Json id;
  };
  // The ack repeats the id only where it could be read as a string. Plain text, a missing id, the
  // number 12 and a payload one byte over the limit are all answered with a null id.
  const std::vector<Case> cases = {
      {"reload", nullptr},
      {R"({"op": "reload"})", nullptr},
      {R"({"id": 12, "op": "reload"})", nullptr},
      {R"({"id": "c-1", "op": "format"})", "c-1"},
      {R"({"id": "c-2"})", "c-2"},
      {std::string(kMaxPayloadBytes + 1, ' '), nullptr},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].payload.substr(0, 40));
    watcher->publish(screen("cmd"), cases[i].payload, false);
    // Waits for one more ack than before, so that back() below is the answer to this case and not
    // to the last one.
    ASSERT_TRUE(watcher->saw_count(screen("ack"), i + 1)) << "no answer";
    const Json ack = parsed(watcher->payloads(screen("ack")).back());
    EXPECT_EQ(ack["id"], cases[i].id);
    EXPECT_EQ(ack["ok"], false);
    EXPECT_TRUE(ack["error"].is_string() && !ack["error"].get<std::string>().empty()) << ack;
  }
  EXPECT_EQ(page.count(kCommandEvent), 0);
}

TEST_F(ScreenLinkTest, AReloadGoesToThePageAndItsAnswerToTheBroker) {
  // This test goes through the service, as the program does: the page's answer enters by
  // handle("answer") and not by a direct call on the link.
  service = std::make_shared<FleetService>(
      config(), folder.path(),
      [this](const std::string& event, const Json& payload) { page.emit(event, payload); },
      options());
  const auto loads =
      service->attach(sites, [this](std::function<void()> job) { ui.submit(std::move(job)); });
  ASSERT_TRUE(watcher->saw(screen("status"), "online"));

  struct Case {
    std::string id;
    // An answer with ok false is still a valid answer: it is passed on to the broker with its
    // error text.
    Json answer;  // the page's arguments but the id
    Json ack;
  };
  const std::vector<Case> cases = {
      {"r-1",
       {{"ok", true}, {"error", nullptr}},
       {{"id", "r-1"}, {"ok", true}, {"error", nullptr}}},
      {"r-2",
       {{"ok", false}, {"error", "the display is off"}},
       {{"id", "r-2"}, {"ok", false}, {"error", "the display is off"}}},
      {"r-3",
       {{"ok", false}, {"error", "the settings view is open"}},
       {{"id", "r-3"}, {"ok", false}, {"error", "the settings view is open"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    publish(screen("cmd"), {{"id", c.id}, {"op", "reload"}}, false);
    // The page keeps the events of earlier cases, so the wait must match on this case's id.
    const auto command = page.wait_event(
        kCommandEvent, [&](const Json& payload) { return field(payload, "/id") == c.id; });
    ASSERT_TRUE(command) << "the page was not asked";
    EXPECT_EQ(*command, (Json{{"id", c.id}, {"op", "reload"}}));

    ipc::CommandArgs args;
    args.value = c.answer;
    args.value["id"] = c.id;
    std::optional<ipc::CommandResult> result;
    // Commands are handled on the service's own worker, and the blocking call makes result ready
    // to read on the next line.
    service->worker()->run_and_wait([&] { result = service->handle("answer", args); });
    // ok() says that the call was well formed. The value says whether a command was waiting for
    // the answer, so it is true for r-2 and r-3 as well.
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value(), true);
    EXPECT_TRUE(watcher->saw(screen("ack"), c.ack.dump()));
  }

  // A second answer finds no command waiting and publishes nothing.
  ipc::CommandArgs again;
  again.value = {{"id", "r-1"}, {"ok", true}};
  std::optional<ipc::CommandResult> result;
  service->worker()->run_and_wait([&] { result = service->handle("answer", again); });
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(result->value(), false);

  ipc::CommandArgs wrong;
  // An "ok" that is not a boolean makes the call itself fail, unlike the late answer above, which
  // succeeds with false.
  wrong.value = {{"id", "r-9"}, {"ok", "yes"}};
  service->worker()->run_and_wait([&] { result = service->handle("answer", wrong); });
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok());
  EXPECT_EQ(watcher->payloads(screen("ack")).size(), cases.size());
  (void)loads;
}

TEST_F(ScreenLinkTest, AReloadThePageLeavesUnansweredIsAnsweredForItAfterTheLimit) {
  start_link();
  ASSERT_TRUE(watcher->saw(screen("status"), "online"));
  publish(screen("cmd"), {{"id", "late"}, {"op", "reload"}}, false);
  // Shows that the page was asked, so the negative ack below comes from the limit of 300 ms and
  // not from a refused command.
  ASSERT_TRUE(page.wait_event(kCommandEvent, [](const Json&) { return true; }));
  EXPECT_TRUE(watcher->saw(screen("ack"), command_ack("late", false, kPageDidNotAnswer).dump()));
  // The page's answer after the limit changes nothing.
  bool waited = true;
  // waited starts as true, so the false checked below must come from the link.
  worker.run_and_wait([&] { waited = link->answer("late", true, ""); });
  EXPECT_FALSE(waited);
  // Still one ack: the late answer did not publish a second one for the same id.
  EXPECT_EQ(watcher->payloads(screen("ack")).size(), 1u);
}

TEST_F(ScreenLinkTest, TheCacheKeepsTheRemoteStatesForAStartWithoutTheBroker) {
  publish(group_topic("lobby", "desired"), {{"rev", 2}, {"url", "https://lobby.example/"}});
  publish(screen("desired"), {{"rev", 4}, {"intervalTime", 20000}});
  start_link();
  const std::string cache = folder / kRemoteCacheName;
  // The write comes after the cache delay and the two states may be written one after the other.
  // The file can be missing or incomplete at first, so it is parsed without exceptions until both
  // sources are in it.
  ASSERT_TRUE(eventually([&] {
    std::ifstream file(cache);
    const Json text = Json::parse(file, nullptr, false);
    return !text.is_discarded() && text.contains("screen") && text.contains("group:lobby");
  })) << "the cache was not written";
  // The link ends before the broker stops, and its cache stays in the folder for the next start.
  link.reset();
  watcher.reset();
  broker.stop();

  // Without the broker, the next start has the states at once; a group no longer listed has gone.
  RemoteConfig without_lobby = config();
  without_lobby.groups = {"floor-2"};
  start_link(without_lobby);
  // Asked right after the start with no wait, so the values must have been read from the cache by
  // then.
  const Json settings = settings_in_force();
  // The lobby url was cached too, but its group is no longer configured, so only the screen's own
  // intervalTime remains.
  EXPECT_EQ(settings["values"], (Json{{"intervalTime", 20000}}));
  EXPECT_EQ(settings["managed"], Json::array({"intervalTime"}));
}

TEST_F(ScreenLinkTest, TheLocalSettingsAndTheSwitchAtTheScreenAreReportedAsLocal) {
  // Must be written before the start, so that the link finds it when it begins.
  write_file(folder / kLocalSettingsName,
             R"({"url": "https://local.example/", "intervalTime": 7000, "power": true})");
  start_link();
  Json reported = wait_reported(
      [](const Json& document) { return !field(document, "/settings/url").is_null(); });
  ASSERT_FALSE(reported.is_null());
  EXPECT_EQ(reported["settings"]["url"],
            (Json{{"value", "https://local.example/"}, {"from", "local"}}));
  // The file's power only records the last switch: it is not a setting in force.
  EXPECT_FALSE(reported["settings"].contains("power"));

  // The power button at the screen holds power against the remote states until a newer rev.
  const std::string store_path = folder / kLocalSettingsName;
  publish(screen("desired"), {{"rev", 1}, {"power", true}});
  // The remote power has to be in force before the switch is pressed, or the test would not show
  // the local value overriding it.
  ASSERT_FALSE(wait_reported([](const Json& document) {
                 return field(document, "/settings/power/from") == "screen";
               }).is_null());
  // The change counts because its path is that of the local settings file. It beats the screen's
  // rev 1, although remote states otherwise win over local ones.
  link->store_changed({{"path", store_path},
                       {"resourceId", 1},
                       {"key", "power"},
                       {"value", false},
                       {"exists", true}});
  reported = wait_reported([](const Json& document) {
    return field(document, "/settings/power") == Json{{"value", false}, {"from", "local"}};
  });
  ASSERT_FALSE(reported.is_null()) << "the switch at the screen was not reported";
  EXPECT_EQ(reported["shows"]["state"], "off");
  // While the switch holds power, the key is no longer managed remotely, and rev 1 set no other.
  EXPECT_EQ(settings_in_force()["managed"], Json::array());

  // Another store's change is not the settings'.
  link->store_changed({{"path", folder / "other.json"},
                       {"resourceId", 2},
                       {"key", "url"},
                       {"value", "https://elsewhere.example/"},
                       {"exists", true}});
  // A newer rev ends the hold, so power comes from the screen again. The url in the same report
  // shows that the change in other.json was left out.
  publish(screen("desired"), {{"rev", 2}, {"power", true}});
  reported =
      wait_reported([](const Json& document) { return field(document, "/revs/screen") == 2; });
  ASSERT_FALSE(reported.is_null());
  EXPECT_EQ(reported["settings"]["power"], (Json{{"value", true}, {"from", "screen"}}));
  EXPECT_EQ(reported["settings"]["url"]["value"], "https://local.example/");
}

TEST_F(ScreenLinkTest, TheReportShowsWhatTheSiteViewsShow) {
  services::SitePort::Picture picture;
  picture.shown = true;
  picture.address = "https://lobby.example/";
  // The wall clock is used for the time that is reported as text, and the steady clock for
  // asked_at.
  picture.shown_since = std::chrono::system_clock::now();
  picture.asked_at = std::chrono::steady_clock::now();
  picture.page_recoveries = 2;
  picture.site_recoveries = 3;
  // Set before the start, so that the first time the link asks there is a picture to report.
  sites.set(picture);
  publish(screen("desired"), {{"rev", 1}, {"power", true}});
  start_link();
  Json reported =
      wait_reported([](const Json& document) { return field(document, "/shows/state") == "live"; });
  ASSERT_FALSE(reported.is_null()) << "no live picture reported";
  EXPECT_EQ(reported["shows"]["address"], "https://lobby.example/");
  EXPECT_TRUE(reported["shows"]["since"].is_string());
  EXPECT_EQ(reported["recoveries"], (Json{{"page", 2}, {"site", 3}}));

  // A load report brings a new report with the picture as it is then.
  picture.latest_load_failed = true;
  // set takes a copy, so the test can alter its own picture and hand it over again.
  sites.set(picture);
  // The call prompts the new report, and the picture gives its state: a page is still shown but
  // the latest load failed, which makes "stale" and not "failed".
  link->site_loaded("main", {{"id", 9}, {"reason", "network"}});
  reported = wait_reported(
      [](const Json& document) { return field(document, "/shows/state") == "stale"; });
  EXPECT_FALSE(reported.is_null()) << "the failed load did not make the picture stale";
}

TEST_F(ScreenLinkTest, TheLinksFailuresGoToStandardErrorAndToTheReportAtTheNextConnect) {
  // Stopped before the link starts, so that its first attempt to connect fails.
  broker.stop();
  start_link();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(said_mutex);
    return !said.empty();
  }));
  {
    // The block ends the lock before the broker comes back, since the say callback needs the same
    // mutex.
    std::lock_guard<std::mutex> lock(said_mutex);
    EXPECT_NE(said.front().find("the link to the broker"), std::string::npos) << said.front();
    EXPECT_NE(said.front().find(std::to_string(broker.port())), std::string::npos) << said.front();
  }
  // The link keeps the port it was given at the start, so the broker has to come back on that same
  // port for the link to find it.
  broker.start();
  // The first watcher was connected to the broker that was stopped, so a new one is made to read
  // the reports.
  watcher = std::make_unique<Watcher>(broker.port(), std::vector<std::string>{screen("reported")});
  const Json reported =
      wait_reported([](const Json& document) { return field(document, "/lastError").is_object(); });
  ASSERT_FALSE(reported.is_null()) << "the failure was not reported";
  EXPECT_NE(reported["lastError"]["reason"].get<std::string>().find("cannot be reached"),
            std::string::npos)
      << reported["lastError"];
  std::lock_guard<std::mutex> lock(said_mutex);
  // The link may have tried several times while the broker was down, yet the same kind of failure
  // is said once.
  EXPECT_EQ(said.size(), 1u) << "one line per kind, at its first time";
}

TEST_F(ScreenLinkTest, AnOrderlyEndSaysOfflineAndWritesTheDueCache) {
  service = std::make_shared<FleetService>(
      config(), folder.path(), [](const std::string&, const Json&) {},
      [this] {
        // A changed copy of the fixture's options. With a delay of one hour, a cache file found at
        // the end can only come from the orderly end.
        LinkOptions slow = options();
        slow.cache_delay = 1h;  // due only at the end
        return slow;
      }());
  service->attach(sites, [this](std::function<void()> job) { ui.submit(std::move(job)); });
  ASSERT_TRUE(watcher->saw(screen("status"), "online"));
  publish(screen("desired"), {{"rev", 3}, {"url", "https://own.example/"}});
  // The state must have been applied before the exit, or there would be nothing due to write.
  ASSERT_FALSE(wait_reported([](const Json& document) {
                 return field(document, "/revs/screen") == 3;
               }).is_null());
  EXPECT_FALSE(std::filesystem::exists(folder / kRemoteCacheName));

  // The cache is read below without polling, so on_exit must have written it by the time this call
  // returns.
  service->worker()->run_and_wait([&] { service->on_exit(); });
  EXPECT_TRUE(watcher->saw(screen("status"), "offline"));
  const RemoteCacheReading cache =
      load_remote_cache(store::system_file_system(), folder / kRemoteCacheName, {"lobby"});
  // ASSERT, because at("screen") on the next line throws if the state is missing.
  ASSERT_EQ(cache.states.count("screen"), 1u) << cache.problem;
  EXPECT_EQ(cache.states.at("screen").at("rev"), 3);
}

// Needs no broker and no fixture: the service is not attached, so its commands are answered
// without a connection or a page.
TEST(FleetService, AnswersItsOwnCommandsOnly) {
  testing::TempDir folder;
  RemoteConfig config;
  config.host = "127.0.0.1";
  config.port = 1;
  config.id = kId;
  FleetService service(config, folder.path(), nullptr, LinkOptions{});
  std::optional<ipc::CommandResult> settings;
  std::optional<ipc::CommandResult> other;
  service.worker()->run_and_wait([&] {
    settings = service.handle("settings", {});
    // A command the service does not know gives nullopt and not an error result, so the caller can
    // tell "not mine" from "failed".
    other = service.handle("set", {});
  });
  ASSERT_TRUE(settings && settings->ok());
  // With no state from any source the values and the managed keys are empty, but the id is there
  // from the config.
  EXPECT_EQ(settings->value(),
            (Json{{"values", Json::object()}, {"managed", Json::array()}, {"id", kId}}));
  EXPECT_FALSE(other);
  EXPECT_EQ(service.name(), "fleet");
}

}  // namespace
}  // namespace veloria::fleet
