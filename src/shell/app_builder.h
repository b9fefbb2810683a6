// The window-and-webview shell as the start-up routine sees it: a builder that collects the
// registered services and the application command table, then runs the application.
// Nothing in this header depends on GTK or WebKit.
#pragma once

#include "ipc/dispatcher.h"
#include "ipc/resource_table.h"
#include "ipc/service.h"
#include "services/site_port.h"
#include "shell/app_context.h"
#include "shell/bridge/event_emitter.h"
#include "shell/bridge/page_script.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veloria::shell {

// How a run ended: an exit code after a normal end, or the error that stopped the application
// from being built or set up.
struct RunOutcome {
  int exit_code = 0;
  std::string error;  // empty after a normal end
};

class AppBuilder {
 public:
  // What the process must settle before any thread of its own starts: first thing in a run.
  static void prepare_process();

  // The builder with the shell's defaults: no services, an application command table that
  // handles no command.
  AppBuilder();
  ~AppBuilder();
  AppBuilder(const AppBuilder&) = delete;
  AppBuilder& operator=(const AppBuilder&) = delete;

  // Shared with the services before the application runs: the table of handles the native side
  // holds for the page, and the event bus.
  std::shared_ptr<ipc::ResourceTable> resources() const;
  EventEmitter event_emitter() const;

  // Registers a service; services are initialised in registration order after the shell's
  // built-in ones. `scripts` are added to the main window's top-level page.
  AppBuilder& plugin(std::shared_ptr<ipc::Service> service, std::vector<PageScript> scripts = {});

  // What a watcher of the site views gets before the windows open, on the UI thread: the site
  // port (UI thread only) and the UI queue's post (any thread; a job posted after the run's queue
  // has closed is dropped unrun). It answers the listener that receives every site load report
  // (the payload of the page's "veloria:site-load", with the window's label) on the UI thread; an
  // empty listener receives nothing. The port and the post are good until run() returns.
  using SiteLoadListener =
      std::function<void(const std::string& window_label, const nlohmann::json& report)>;
  using UiPost = std::function<void(std::function<void()>)>;
  using SiteWatcher = std::function<SiteLoadListener(services::SitePort& sites, UiPost post)>;
  AppBuilder& watch_sites(SiteWatcher watcher);

  // Replaces the application command table.
  AppBuilder& invoke_handler(ipc::AppCommandTable table);

  // Runs the application on the calling thread (the main thread): creates the windows of the
  // configuration, loads their pages and runs the event loop until the last window has closed or
  // SIGTERM, SIGINT or SIGHUP arrived; then waits a few seconds at most for the calls still
  // unanswered, and a few seconds at most for the services' exit notifications (the settings'
  // exit save). A service still busy after that ends the process at once with 0, as does a second
  // stop signal during the exit.
  RunOutcome run(AppContext context);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace veloria::shell
