#include "shell/window_set.h"

#include "base/startup_timeline.h"
#include "shell/bridge/command_bridge.h"
#include "shell/desktop/bring_to_front.h"
#include "shell/desktop/pointer_hider.h"
#include "shell/desktop/screen_saver_inhibit.h"
#include "shell/escape_key.h"
#include "shell/gtk_window_port.h"
#include "shell/keepalive/hang_watchdog.h"
#include "shell/keepalive/page_recovery.h"
#include "shell/keepalive/web_process_renewal.h"
#include "shell/main_window.h"
#include "shell/site/content_guard.h"
#include "shell/site/gtk_site_port.h"
#include "shell/site/site_stage.h"
#include "shell/site/view_rules.h"
#include "shell/ui_thread.h"

namespace veloria::shell {

namespace {

// The top-level window, destroyed with everything in it (the page's view and the site's) when
// its owner ends.
struct OwnedWindow {
  GtkWindow* window;
  ~OwnedWindow() { gtk_widget_destroy(GTK_WIDGET(window)); }
};

}  // namespace

// One window and everything that serves it. The members are built in the order they are declared
// and end in the opposite order: whatever refers to another ends before it, and the window itself
// ends last. The registrations with the port, the stages and the bridge end before any of them.
struct WindowSet::Entry {
  Entry(WindowSet& set, const std::string& label, ShellWindow shell, const std::string& address,
        bool watch_memory)
      : set(set),
        label(label),
        view(shell.view),
        owned{shell.window},
        recovery(shell.view, address),
        guard(shell.view),
        watchdog(shell.view),
        pointer(shell.window, GTK_WIDGET(shell.view)),
        screen_saver(shell.window),
        sites(shell.window, shell.view, site_events(set, label)),
        escape(shell.window, label, set.page_events_),
        renewal(watch_memory ? std::make_unique<WebProcessRenewal>(
                                   shell.view, recovery, [this] { return sites.renew_process(); },
                                   set.ui_, WebProcessRenewal::limits_from_environment())
                             : nullptr) {
    set.sites_.add_stage(label, &sites, &recovery);
    g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_page_load_changed), this);
  }

  ~Entry() {
    // Nothing may reach the window's parts while they end.
    set.port_.remove_window(label);
    set.sites_.remove_stage(label);
    set.bridge_.detach(label);
    g_signal_handlers_disconnect_by_data(owned.window, this);
    g_signal_handlers_disconnect_by_data(view, this);
  }

  // What happens when the page's view changes its document, in this order; nothing else in the
  // program listens to the page's loads.
  static void on_page_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    base::timeline_mark("page load", load_event_name(event));
    auto* self = static_cast<Entry*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
      // First the services forget what the old document registered (its calls have all
      // arrived), then its dialog reports start again, then the watchdog asks the new one.
      self->set.bridge_.page_replaced(self->label);
      self->guard.document_committed();
      self->watchdog.document_committed();
    } else if (event == WEBKIT_LOAD_FINISHED) {
      // A recovered page has loaded: it is told no more that it was recovered.
      self->recovery.document_loaded();
    }
  }

  // The stage's events go to the pages, and its load reports also to the set's load listener.
  static SiteStage::Emit site_events(WindowSet& set, const std::string& label) {
    return [emit = set.page_events_, loads = set.load_reports_, label](
               const std::string& event, const nlohmann::json& payload) {
      if (emit) emit(event, payload);
      if (loads && event == kSiteLoadEvent) loads(label, payload);
    };
  }

  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  WindowSet& set;
  const std::string label;
  WebKitWebView* const view;
  bool open = true;
  OwnedWindow owned;
  // A kiosk must come back by itself when its web content process dies.
  PageRecovery recovery;
  // Nothing a page does may put a dialog or another window on the screen.
  ContentGuard guard;
  // A page that hangs must not freeze the screen for good.
  HangWatchdog watchdog;
  // In full screen the pointer hides when it rests and the screen saver is held off.
  PointerHider pointer;
  ScreenSaverInhibit screen_saver;
  // The configured site, in views of its own beneath the page.
  SiteStage sites;
  // Escape switches the display wherever the keyboard is, the site's view included.
  EscapeKey escape;
  // Memory that creeps up with every reload is given back by renewing the web content processes.
  // The program's memory is one figure for all windows, so only the first window watches it.
  std::unique_ptr<WebProcessRenewal> renewal;
};

WindowSet::WindowSet(GtkWindowPort& port, GtkSitePort& sites, CommandBridge& bridge, UiQueue& ui,
                     GMainLoop* loop)
    : port_(port), sites_(sites), bridge_(bridge), ui_(ui), loop_(loop) {}

WindowSet::~WindowSet() {
  destroy_all();
}

bool WindowSet::open(const WindowDefinition& definition, const WindowIcon& icon,
                     WebKitWebContext* context, const std::vector<PageScript>& scripts,
                     std::string* error) {
  expect_ui_thread("WindowSet::open");
  ShellWindow window = create_window(definition, icon, context, error);
  if (window.window == nullptr) return false;
  base::timeline_mark("page view made");
  port_.add_window(definition.label, window.window, GTK_WIDGET(window.view));
  bridge_.attach(definition.label, window.view, scripts);
  const std::string address = start_address(definition);
  auto entry = std::make_unique<Entry>(*this, definition.label, window, address, windows_.empty());
  windows_.push_back(std::move(entry));

  if (definition.maximized) gtk_window_maximize(window.window);
  if (definition.fullscreen) gtk_window_fullscreen(window.window);
  if (definition.visible) {
    gtk_widget_show_all(GTK_WIDGET(window.window));
    if (definition.focus) gtk_window_present(window.window);
  }
  webkit_web_view_load_uri(window.view, address.c_str());
  base::timeline_mark("page load asked");
  // The site's process starts while the page loads; the page still says what it shows.
  windows_.back()->sites.prewarm();
  return true;
}

gboolean WindowSet::on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (entry->open) {
    entry->open = false;
    gtk_widget_hide(widget);
    if (!entry->set.any_open()) g_main_loop_quit(entry->set.loop_);
  }
  // Kept, not destroyed: destroy_all() ends it after the teardown.
  return TRUE;
}

void WindowSet::close_all() {
  expect_ui_thread("WindowSet::close_all");
  for (const auto& entry : windows_) {
    if (!entry->open) continue;
    if (gtk_widget_get_realized(GTK_WIDGET(entry->owned.window))) {
      // Answered by on_delete() from the main loop.
      gtk_window_close(entry->owned.window);
    } else {
      // A window never shown gets no close request.
      entry->open = false;
    }
  }
  if (!any_open()) g_main_loop_quit(loop_);
}

void WindowSet::bring_to_front(const std::string& startup_id) {
  expect_ui_thread("WindowSet::bring_to_front");
  for (const auto& entry : windows_) {
    if (!entry->open) continue;
    shell::bring_to_front(entry->owned.window, startup_id);
    return;
  }
}

bool WindowSet::any_open() const {
  for (const auto& entry : windows_) {
    if (entry->open) return true;
  }
  return false;
}

void WindowSet::destroy_all() {
  expect_ui_thread("WindowSet::destroy_all");
  // Taken out of the list first: nothing below may reach an entry being destroyed.
  std::vector<std::unique_ptr<Entry>> ending;
  ending.swap(windows_);
  // Each window in the order opened, each ending its own parts (Entry).
  for (auto& entry : ending) entry.reset();
}

}  // namespace veloria::shell
