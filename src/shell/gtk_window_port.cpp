#include "shell/gtk_window_port.h"

#include "rules/decimal_text.h"
#include "shell/ui_thread.h"

#include <cstdio>
#include <cstring>

namespace veloria::shell {
namespace {

using services::MonitorInfo;
using services::PhysicalPosition;
using services::PhysicalSize;

MonitorInfo describe_monitor(GdkMonitor* monitor) {
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  const char* maker = gdk_monitor_get_manufacturer(monitor);
  // Either string may be null, and a std::string must not be built from null: the model is
  // preferred, then the manufacturer, and with neither the name is empty.
  info.name = model != nullptr ? model : (maker != nullptr ? maker : "");
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  info.scale_factor = scale;
  // Each value is widened before it is multiplied, so the product is formed in 64 bits. At scale 2
  // a monitor at x 1920 that is 1280 wide is given as x 3840 and width 2560.
  info.position = {static_cast<std::int64_t>(geometry.x) * scale,
                   static_cast<std::int64_t>(geometry.y) * scale};
  info.size = {static_cast<std::int64_t>(geometry.width) * scale,
               static_cast<std::int64_t>(geometry.height) * scale};
  info.work_area_position = {static_cast<std::int64_t>(work.x) * scale,
                             static_cast<std::int64_t>(work.y) * scale};
  info.work_area_size = {static_cast<std::int64_t>(work.width) * scale,
                         static_cast<std::int64_t>(work.height) * scale};
  return info;
}

// True if either the application setting asks for dark or the theme's name contains "dark", as in
// "Adwaita-dark". Without default settings, as when there is no screen, the answer is light.
bool prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme,
               nullptr);
  // g_object_get hands over a copy of the name, so the match must be taken before the copy is
  // freed.
  const bool dark_theme = theme != nullptr && g_strrstr(theme, "dark") != nullptr;
  g_free(theme);
  return dark || dark_theme;
}

rules::WindowRequest::Clock::time_point now() {
  return rules::WindowRequest::Clock::now();
}

// How long a request waits for the window manager, as the reports say it: "2 s".
std::string bound_text() {
  const auto milliseconds = rules::WindowRequest::kBound.count();
  return rules::decimal_text(static_cast<double>(milliseconds) / 1000.0,
                             milliseconds % 1000 == 0 ? 0 : 1) +
         " s";
}

}  // namespace

// The timer and the signal handlers carry a plain pointer to this port, and the windows are not
// owned by it and may live on, so both must be detached here.
GtkWindowPort::~GtkWindowPort() {
  if (deadline_timer_ != 0) g_source_remove(deadline_timer_);
  for (const auto& [label, entry] : windows_) {
    g_signal_handler_disconnect(entry.window, entry.state_handler);
  }
}

void GtkWindowPort::add_window(const std::string& label, GtkWindow* window, GtkWidget* webview) {
  expect_ui_thread("GtkWindowPort::add_window");
  // A label added again replaces its old entry. Without this, emplace would keep the old window
  // and the new window's handler id would be lost.
  remove_window(label);
  Entry entry{window, webview};
  entry.state_handler =
      g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  windows_.emplace(label, entry);
}

// Call this while the window is still a live object, because the handler is disconnected from it.
// An unknown label is ignored. The timer is left running: if it was set for this window, it finds
// nothing of it to expire and is set again for those that remain.
void GtkWindowPort::remove_window(const std::string& label) {
  expect_ui_thread("GtkWindowPort::remove_window");
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  g_signal_handler_disconnect(it->second.window, it->second.state_handler);
  windows_.erase(it);
}

bool GtkWindowPort::confirmed(GtkWindow* window, Kind kind) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // A window that has not been realised has no GdkWindow yet, and counts as neither full screen
  // nor maximised.
  if (gdk == nullptr) return false;
  const GdkWindowState flags = gdk_window_get_state(gdk);
  return (flags & (kind == Kind::kFullscreen ? GDK_WINDOW_STATE_FULLSCREEN
                                             : GDK_WINDOW_STATE_MAXIMIZED)) != 0;
}

// Finds the entry by its widget, since one handler serves all windows, and tells the matching
// request what the window manager has settled on, whether or not that is what was asked for.
gboolean GtkWindowPort::on_window_state(GtkWidget* widget, GdkEventWindowState* event,
                                        gpointer data) {
  auto* self = static_cast<GtkWindowPort*>(data);
  for (auto& [label, entry] : self->windows_) {
    if (GTK_WIDGET(entry.window) != widget) continue;
    // Only a bit that has changed is passed on. An event about something else, such as focus, also
    // carries the current full screen bit, and must not be taken for an answer to a request still
    // waiting.
    if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
      entry.requests[static_cast<std::size_t>(Kind::kFullscreen)].confirmed(
          (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    }
    if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
      entry.requests[static_cast<std::size_t>(Kind::kMaximize)].confirmed(
          (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
    }
  }
  return FALSE;  // others (the pointer, the screen saver) follow the confirmed state too
}

// Records the wish together with the state confirmed at this moment, so it has to run before the
// GTK call that may change that state.
void GtkWindowPort::request(Entry& entry, Kind kind, bool wanted) {
  entry.requests[static_cast<std::size_t>(kind)].request(wanted, confirmed(entry.window, kind),
                                                         now());
  arm_deadline_timer();
}

void GtkWindowPort::arm_deadline_timer() {
  std::optional<rules::WindowRequest::Clock::time_point> next;
  for (const auto& [label, entry] : windows_) {
    for (const rules::WindowRequest& request : entry.requests) {
      const auto deadline = request.deadline();
      if (deadline && (!next || *deadline < *next)) next = deadline;
    }
  }
  if (deadline_timer_ != 0) {
    g_source_remove(deadline_timer_);
    deadline_timer_ = 0;
  }
  if (!next) return;
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(*next - now()).count() + 1;
  deadline_timer_ =
      g_timeout_add(static_cast<guint>(wait > 0 ? wait : 0), &GtkWindowPort::on_deadline, this);
}

gboolean GtkWindowPort::on_deadline(gpointer data) {
  auto* self = static_cast<GtkWindowPort*>(data);
  // This source ends with the return below, so its id is cleared first; otherwise
  // arm_deadline_timer would try to remove it. The new timer set on the way has an id of its own.
  self->deadline_timer_ = 0;
  self->expire_requests();
  return G_SOURCE_REMOVE;
}

void GtkWindowPort::expire_requests() {
  const auto at = now();
  for (auto& [label, entry] : windows_) {
    for (std::size_t kind = 0; kind < entry.requests.size(); ++kind) {
      if (!entry.requests[kind].expire(confirmed(entry.window, static_cast<Kind>(kind)), at)) {
        continue;
      }
      rules::ReportCount& count = refusals_[kind];
      if (!count.add()) continue;
      const char* what = static_cast<Kind>(kind) == Kind::kFullscreen ? "full screen" : "maximise";
      if (count.first()) {
        std::fprintf(stderr,
                     "veloria-display: the window manager did not confirm the %s request for "
                     "window %s within %s; answering the state it has confirmed\n",
                     what, label.c_str(), bound_text().c_str());
      } else {
        std::fprintf(stderr,
                     "veloria-display: %lu %s requests not confirmed by the window manager "
                     "within %s\n",
                     count.count(), what, bound_text().c_str());
      }
    }
  }
  arm_deadline_timer();
}

std::vector<std::string> GtkWindowPort::window_labels() {
  expect_ui_thread("GtkWindowPort::window_labels");
  std::vector<std::string> labels;
  for (const auto& [label, entry] : windows_) labels.push_back(label);
  return labels;
}

// Gives nothing for an unknown label. For a window not yet realised, the fields that need a
// GdkWindow keep the defaults of WindowState.
std::optional<services::WindowState> GtkWindowPort::window_state(const std::string& label) {
  expect_ui_thread("GtkWindowPort::window_state");
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  GtkWindow* window = it->second.window;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  services::WindowState s;
  s.label = label;
  const char* title = gtk_window_get_title(window);
  s.title = title != nullptr ? title : "";
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  s.scale_factor = scale;
  s.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  s.decorated = gtk_window_get_decorated(window);
  s.resizable = gtk_window_get_resizable(window);
  // GTK has no separate maximise switch: a window that can be resized can be maximised.
  s.maximizable = s.resizable;
  // Windows with another type hint, such as dialogs and utility windows, are reported as not
  // minimisable.
  s.minimizable = gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL;
  s.closable = gtk_window_get_deletable(window);
  s.enabled = gtk_widget_get_sensitive(GTK_WIDGET(window));
  s.focused = gtk_window_is_active(window);
  s.theme = prefers_dark() ? "dark" : "light";
  if (gdk != nullptr) {
    const GdkWindowState flags = gdk_window_get_state(gdk);
    const auto at = now();
    // Full screen and maximised go through their requests, which may answer with the state asked
    // for while it is unconfirmed. The flags further down are given just as GDK has them.
    s.fullscreen = it->second.requests[static_cast<std::size_t>(Kind::kFullscreen)].answer(
        (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0, at);
    s.maximized = it->second.requests[static_cast<std::size_t>(Kind::kMaximize)].answer(
        (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0, at);
    s.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    s.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0;
    s.inner_size = {static_cast<std::int64_t>(gdk_window_get_width(gdk)) * scale,
                    static_cast<std::int64_t>(gdk_window_get_height(gdk)) * scale};
    int x = 0, y = 0;
    // The origin is where the content begins on the screen; the frame extents below also take in
    // the window manager's title bar and borders.
    gdk_window_get_origin(gdk, &x, &y);
    s.inner_position = {static_cast<std::int64_t>(x) * scale, static_cast<std::int64_t>(y) * scale};
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    s.outer_position = {static_cast<std::int64_t>(frame.x) * scale,
                        static_cast<std::int64_t>(frame.y) * scale};
    s.outer_size = {static_cast<std::int64_t>(frame.width) * scale,
                    static_cast<std::int64_t>(frame.height) * scale};
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (monitor != nullptr) s.current_monitor = describe_monitor(monitor);
  }
  return s;
}

std::vector<services::WebviewState> GtkWindowPort::webviews() {
  expect_ui_thread("GtkWindowPort::webviews");
  std::vector<services::WebviewState> views;
  for (const auto& [label, entry] : windows_) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(entry.webview, &allocation);
    const int scale = gtk_widget_get_scale_factor(entry.webview);
    // The label is given twice because a window has one webview here, and both go by the same
    // name.
    views.push_back(services::WebviewState{label,
                                           label,
                                           {static_cast<std::int64_t>(allocation.x) * scale,
                                            static_cast<std::int64_t>(allocation.y) * scale},
                                           {static_cast<std::int64_t>(allocation.width) * scale,
                                            static_cast<std::int64_t>(allocation.height) * scale}});
  }
  return views;
}

std::vector<MonitorInfo> GtkWindowPort::monitors() {
  expect_ui_thread("GtkWindowPort::monitors");
  std::vector<MonitorInfo> list;
  GdkDisplay* display = gdk_display_get_default();
  // Without a display the list is empty, which callers cannot tell from a display with no
  // monitors.
  if (display == nullptr) return list;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    list.push_back(describe_monitor(gdk_display_get_monitor(display, i)));
  }
  return list;
}

std::optional<MonitorInfo> GtkWindowPort::primary_monitor() {
  expect_ui_thread("GtkWindowPort::primary_monitor");
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // X servers without RandR output priorities name no primary monitor; the first one is it.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) return std::nullopt;
  return describe_monitor(monitor);
}

std::optional<PhysicalPosition> GtkWindowPort::cursor_position() {
  expect_ui_thread("GtkWindowPort::cursor_position");
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  // A seat need not have a pointer, for instance on a machine with only a keyboard, so both steps
  // can end without a position.
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return PhysicalPosition{x, y};
}

bool GtkWindowPort::set_fullscreen(const std::string& label, bool fullscreen) {
  expect_ui_thread("GtkWindowPort::set_fullscreen");
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  // Recorded before GTK is asked, so that the request compares against the state from before the
  // change.
  request(it->second, Kind::kFullscreen, fullscreen);
  if (fullscreen) {
    gtk_window_fullscreen(it->second.window);
  } else {
    gtk_window_unfullscreen(it->second.window);
  }
  // True says only that the label is known and the request was made; whether the window manager
  // follows shows later in window_state.
  return true;
}

bool GtkWindowPort::toggle_maximize(const std::string& label) {
  expect_ui_thread("GtkWindowPort::toggle_maximize");
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  // From the state last asked for, so that two quick toggles end where they started.
  Entry& entry = it->second;
  // toggle both chooses the new state and records it as a request, so the timer is armed directly
  // here instead of through request.
  const bool maximize = entry.requests[static_cast<std::size_t>(Kind::kMaximize)].toggle(
      confirmed(entry.window, Kind::kMaximize), now());
  arm_deadline_timer();
  if (maximize) {
    gtk_window_maximize(entry.window);
  } else {
    gtk_window_unmaximize(entry.window);
  }
  return true;
}

}  // namespace veloria::shell
