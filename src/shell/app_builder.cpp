#include "shell/app_builder.h"

#include "base/startup_timeline.h"
#include "ipc/window_label.h"
#include "rules/memory_ceiling.h"
#include "shell/bridge/command_bridge.h"
#include "shell/builtin_services.h"
#include "shell/desktop/front_listener.h"
#include "shell/gtk_window_port.h"
#include "shell/main_window.h"
#include "shell/site/gtk_site_port.h"
#include "shell/software_rendering.h"
#include "shell/stop_signals.h"
#include "shell/ui_queue.h"
#include "shell/ui_thread.h"
#include "shell/window_set.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <string>

namespace veloria::shell {

namespace {

// The engine's web content processes, by the name the kernel keeps for them (its first 15
// characters of "WebKitWebProcess").
constexpr char kWebProcessName[] = "WebKitWebProces";

// Lets the event service exist before the windows do: events reach the page through the bridge
// once the application runs, and are dropped before and after.
class ForwardingSink : public services::PageEventSink {
 public:
  void set(services::PageEventSink* target) {
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = target;
  }
  void deliver(const std::string& window_label, std::uint32_t handler, const std::string& event,
               std::uint32_t event_id, const nlohmann::json& payload) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (target_ != nullptr) target_->deliver(window_label, handler, event, event_id, payload);
  }

 private:
  std::mutex mutex_;
  services::PageEventSink* target_ = nullptr;
};

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct LoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

// How long the exit waits for the calls already made, and then for the services' exit
// notifications (the store's exit save among them). A worker stuck in a service (a program that
// does not start, a hung file system) must not keep the program from ending.
constexpr std::chrono::seconds kUnansweredBound{3};
constexpr std::chrono::seconds kExitNotificationBound{5};

// Iterates the main context until `done` holds or `deadline` has passed; returns whether `done`
// holds. Stop signals and posted jobs are taken meanwhile.
template <typename Predicate>
bool iterate_until(Predicate done, std::chrono::steady_clock::time_point deadline) {
  bool expired = false;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // The timer only wakes the iteration below when nothing else does.
  const guint timer = g_timeout_add(
      static_cast<guint>(std::max<std::int64_t>(left.count(), 0)),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  bool held = done();
  while (!held && !expired) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  if (!expired) g_source_remove(timer);
  return held;
}

}  // namespace

struct AppBuilder::State {
  std::shared_ptr<ipc::ResourceTable> resources = std::make_shared<ipc::ResourceTable>();
  ForwardingSink sink;
  std::shared_ptr<services::EventService> events =
      std::make_shared<services::EventService>(sink, ipc::kMainWindowLabel);
  std::vector<std::shared_ptr<ipc::Service>> plugins;
  std::vector<PageScript> scripts;
  SiteWatcher site_watcher;
  ipc::AppCommandTable commands = [](const std::string&, const ipc::CommandArgs&,
                                     const ipc::Reply&) { return false; };
};

AppBuilder::AppBuilder() : state_(std::make_unique<State>()) {}
AppBuilder::~AppBuilder() = default;

std::shared_ptr<ipc::ResourceTable> AppBuilder::resources() const {
  return state_->resources;
}

EventEmitter AppBuilder::event_emitter() const {
  std::weak_ptr<services::EventService> events = state_->events;
  return [events](const std::string& event, const nlohmann::json& payload) {
    if (auto service = events.lock()) service->emit(event, payload);
  };
}

AppBuilder& AppBuilder::plugin(std::shared_ptr<ipc::Service> service,
                               std::vector<PageScript> scripts) {
  state_->plugins.push_back(std::move(service));
  for (auto& script : scripts) state_->scripts.push_back(script);
  return *this;
}

void AppBuilder::prepare_process() {
  prepare_software_rendering();
}

AppBuilder& AppBuilder::watch_sites(SiteWatcher watcher) {
  state_->site_watcher = std::move(watcher);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(ipc::AppCommandTable table) {
  state_->commands = std::move(table);
  return *this;
}

RunOutcome AppBuilder::run(AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    return {101, std::string("Failed to setup app: cannot open the display") +
                     (display != nullptr ? std::string(" ") + display : std::string())};
  }
  if (context.assets == nullptr || context.policy == nullptr) {
    return {101, "error while running application: the application context is incomplete"};
  }
  mark_ui_thread();
  base::timeline_mark("gtk initialised");

  // Declared in the order they depend on each other; the teardown below ends them in the
  // opposite order, and so does any early return.
  GtkWindowPort port;
  GtkSitePort sites;
  std::vector<std::shared_ptr<ipc::Service>> services = builtin_services(
      context.config.identity, *context.policy, port, sites, state_->events, state_->resources);
  services.insert(services.end(), state_->plugins.begin(), state_->plugins.end());
  UiQueue ui;
  ipc::Dispatcher dispatcher(*context.policy, services, state_->commands,
                             [&ui](std::function<void()> job) { ui.post(std::move(job)); });
  CommandBridge bridge(dispatcher, ui);
  std::unique_ptr<GMainLoop, LoopUnref> loop(g_main_loop_new(nullptr, FALSE));
  std::unique_ptr<WebKitWebContext, ObjectUnref> web_context(
      create_web_context(context.config, *context.assets));
  base::timeline_mark("web context made");
  rules::MemoryCeiling memory_ceiling(rules::web_process_memory_ceiling(), getpid(),
                                      kWebProcessName);
  WindowSet windows(port, sites, bridge, ui, loop.get());
  windows.send_to_pages(event_emitter());
  // Whatever the way out: no queued job may outlive the dispatcher and the bridge it refers to.
  struct CloseQueue {
    UiQueue& ui;
    ForwardingSink& sink;
    ~CloseQueue() {
      sink.set(nullptr);
      ui.close();
    }
  } close_queue{ui, state_->sink};
  state_->sink.set(&bridge);
  if (state_->site_watcher) {
    windows.report_loads(
        state_->site_watcher(sites, [&ui](std::function<void()> job) { ui.post(std::move(job)); }));
  }

  for (const WindowDefinition& definition : context.config.windows) {
    if (!definition.create) continue;
    std::string error;
    if (!windows.open(definition, context.icon, web_context.get(), state_->scripts, &error)) {
      return {101, "Failed to setup app: " + error};
    }
  }

  // A second start of the program hands over to this run and brings its window to the front.
  std::unique_ptr<FrontListener> front;
  if (!context.instance_key.empty()) {
    front = std::make_unique<FrontListener>(
        front_address(context.config.identity.identifier, context.instance_key),
        [&windows](const std::string& startup_id) { windows.bring_to_front(startup_id); });
  }

  {
    // Lives through the teardown's waits, so that a second stop signal can cut them short.
    StopSignals stop_signals([&windows] { windows.close_all(); });
    if (windows.any_open()) g_main_loop_run(loop.get());
    stop_signals.exiting();

    // The teardown. No call is taken any more; the calls already made are answered on this
    // thread while the main context still runs; then the services hear of the exit (the store
    // saves); then the queue closes and the windows and their views are destroyed. Each wait has
    // a bound.
    bridge.close();
    dispatcher.close();
    const bool answered = iterate_until([&dispatcher] { return dispatcher.unanswered() == 0; },
                                        std::chrono::steady_clock::now() + kUnansweredBound);
    if (!answered) {
      const std::size_t left = dispatcher.unanswered();
      std::cerr << "veloria-display: " << left << (left == 1 ? " call was" : " calls were")
                << " still unanswered after " << kUnansweredBound.count() << " s; exiting without "
                << (left == 1 ? "it" : "them") << std::endl;
    }
    // The store's exit save stays behind the calls made before it, on the store's worker.
    const auto deadline = std::chrono::steady_clock::now() + kExitNotificationBound;
    const std::string unfinished = dispatcher.notify_exit(
        [deadline](const std::function<bool()>& ended) { return iterate_until(ended, deadline); });
    if (!unfinished.empty()) {
      // That service's worker is stuck, and the jobs on it use the dispatcher, the services and
      // the queue: none of them may be destroyed, so the process ends here. A settings file being
      // written is replaced only by a rename, so it is left as it was or as it was saved.
      const std::string line = "veloria-display: the exit work of the " + unfinished +
                               " service did not finish within " +
                               std::to_string(kExitNotificationBound.count()) +
                               " s; exiting without it";
      end_process_at_once(line.c_str());
    }
    // Every worker has passed its exit notification, so the calls queued before it have run and
    // their answers are queued here.
    ui.drain();
  }
  return {0, ""};
}

}  // namespace veloria::shell
