// The program's top-level windows for one run: created from their definitions, known to the
// window port and the command bridge, and ended in a defined order.
//
// Closing a window (the window manager's close button, or a stop signal) hides it instead of
// destroying it: the views stay alive until the run's teardown has answered every call and saved
// the settings, and only then are destroyed. The last window closed ends the main loop.
// UI thread only.
#pragma once

#include "shell/app_context.h"
#include "shell/bridge/event_emitter.h"
#include "shell/bridge/page_script.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veloria::shell {

class CommandBridge;
class GtkSitePort;
class GtkWindowPort;
class UiQueue;

class WindowSet {
 public:
  WindowSet(GtkWindowPort& port, GtkSitePort& sites, CommandBridge& bridge, UiQueue& ui,
            GMainLoop* loop);
  // destroy_all().
  ~WindowSet();

  WindowSet(const WindowSet&) = delete;
  WindowSet& operator=(const WindowSet&) = delete;

  // Creates the window of `definition` with its view, registers both, applies the start-up state
  // (maximised, full screen, shown, focused) and starts loading its page. Returns false and sets
  // `error` when the window cannot be built.
  bool open(const WindowDefinition& definition, const WindowIcon& icon, WebKitWebContext* context,
            const std::vector<PageScript>& scripts, std::string* error);

  // Closes every open window as the window manager's close button would.
  void close_all();

  // Brings the first open window to the front (desktop/bring_to_front.h), for a second start of
  // the program with `startup_id`.
  void bring_to_front(const std::string& startup_id);

  // Whether any window is still open (not closed).
  bool any_open() const;

  // Forgets every window in the port and the bridge, then destroys it.
  void destroy_all();

  // The windows opened from now on tell their pages through `emit` how their site views loaded
  // (SiteStage) and when Escape was released in them (EscapeKey).
  void send_to_pages(EventEmitter emit) { page_events_ = std::move(emit); }

  // The windows opened from now on also hand each of their site stages' load reports
  // (kSiteLoadEvent's payload) to `listener`, on the UI thread, with the window's label.
  using LoadListener =
      std::function<void(const std::string& window_label, const nlohmann::json& report)>;
  void report_loads(LoadListener listener) { load_reports_ = std::move(listener); }

 private:
  struct Entry;
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer data);

  GtkWindowPort& port_;
  GtkSitePort& sites_;
  CommandBridge& bridge_;
  UiQueue& ui_;
  GMainLoop* loop_;
  std::vector<std::unique_ptr<Entry>> windows_;
  EventEmitter page_events_;
  LoadListener load_reports_;
};

}  // namespace veloria::shell
