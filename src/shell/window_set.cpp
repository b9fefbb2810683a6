#include "shell/window_set.h"

#include "shell/bridge/command_bridge.h"
#include "shell/desktop/pointer_hider.h"
#include "shell/desktop/screen_saver_inhibit.h"
#include "shell/gtk_window_port.h"
#include "shell/keepalive/hang_watchdog.h"
#include "shell/keepalive/page_recovery.h"
#include "shell/keepalive/web_process_renewal.h"
#include "shell/main_window.h"
#include "shell/site/content_guard.h"
#include "shell/site/gtk_site_port.h"
#include "shell/site/site_stage.h"
#include "shell/ui_thread.h"

namespace veloria::shell {

struct WindowSet::Entry {
  WindowSet* set;
  std::string label;
  GtkWindow* window;
  bool open;
  // A kiosk must come back by itself when its web content process dies.
  std::unique_ptr<PageRecovery> recovery;
  // Memory that creeps up with every reload is given back by renewing the web content process.
  // The program's memory is one figure for all windows, so only the first window watches it.
  std::unique_ptr<WebProcessRenewal> renewal;
  // Nothing a page does may put a dialog or another window on the screen.
  std::unique_ptr<ContentGuard> guard;
  // A page that hangs must not freeze the screen for good.
  std::unique_ptr<HangWatchdog> watchdog;
  // In full screen the pointer hides when it rests and the screen saver is held off.
  std::unique_ptr<PointerHider> pointer;
  std::unique_ptr<ScreenSaverInhibit> screen_saver;
  // The configured site, in views of its own beneath the page.
  std::unique_ptr<SiteStage> sites;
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
  port_.add_window(definition.label, window.window, GTK_WIDGET(window.view));
  bridge_.attach(definition.label, window.view, scripts);
  const std::string address = start_address(definition);
  auto entry = std::make_unique<Entry>();
  entry->set = this;
  entry->label = definition.label;
  entry->window = window.window;
  entry->open = true;
  entry->recovery = std::make_unique<PageRecovery>(window.view, address);
  entry->guard = std::make_unique<ContentGuard>(window.view);
  entry->watchdog = std::make_unique<HangWatchdog>(window.view);
  entry->pointer = std::make_unique<PointerHider>(window.window, GTK_WIDGET(window.view));
  entry->screen_saver = std::make_unique<ScreenSaverInhibit>(window.window);
  entry->sites = std::make_unique<SiteStage>(window.window, window.view, load_reports_);
  sites_.add_stage(definition.label, entry->sites.get());
  if (windows_.empty()) {
    entry->renewal =
        std::make_unique<WebProcessRenewal>(window.view, *entry->recovery, *entry->sites, ui_,
                                            WebProcessRenewal::limits_from_environment());
  }
  g_signal_connect(window.window, "delete-event", G_CALLBACK(on_delete), entry.get());
  windows_.push_back(std::move(entry));

  if (definition.maximized) gtk_window_maximize(window.window);
  if (definition.fullscreen) gtk_window_fullscreen(window.window);
  if (definition.visible) {
    gtk_widget_show_all(GTK_WIDGET(window.window));
    if (definition.focus) gtk_window_present(window.window);
  }
  webkit_web_view_load_uri(window.view, address.c_str());
  return true;
}

gboolean WindowSet::on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (entry->open) {
    entry->open = false;
    gtk_widget_hide(widget);
    if (!entry->set->any_open()) g_main_loop_quit(entry->set->loop_);
  }
  // Kept, not destroyed: destroy_all() ends it after the teardown.
  return TRUE;
}

void WindowSet::close_all() {
  expect_ui_thread("WindowSet::close_all");
  for (const auto& entry : windows_) {
    if (!entry->open) continue;
    if (gtk_widget_get_realized(GTK_WIDGET(entry->window))) {
      // Answered by on_delete() from the main loop.
      gtk_window_close(entry->window);
    } else {
      // A window never shown gets no close request.
      entry->open = false;
    }
  }
  if (!any_open()) g_main_loop_quit(loop_);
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
  for (const auto& entry : ending) {
    port_.remove_window(entry->label);
    sites_.remove_stage(entry->label);
    bridge_.detach(entry->label);
    g_signal_handlers_disconnect_by_data(entry->window, entry.get());
    entry->screen_saver.reset();
    entry->pointer.reset();
    entry->watchdog.reset();
    entry->renewal.reset();
    entry->recovery.reset();
    entry->guard.reset();
    entry->sites.reset();
    gtk_widget_destroy(GTK_WIDGET(entry->window));
  }
}

}  // namespace veloria::shell
