#include "shell/desktop/pointer_hider.h"

#include "shell/ui_thread.h"

#include <algorithm>

namespace veloria::shell {
namespace {

// While hidden, the engine may set a cursor of its own (a reload under a resting pointer, a page
// that changes its cursor); it is taken back this often.
constexpr guint kWatchPeriodMs = 500;

}  // namespace

PointerHider::PointerHider(GtkWindow* window, GtkWidget* view)
    : window_(window),
      view_(view),
      blank_(gdk_cursor_new_for_display(gtk_widget_get_display(GTK_WIDGET(window)),
                                        GDK_BLANK_CURSOR)) {
  expect_ui_thread("PointerHider");
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_POINTER_MOTION_MASK);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  // Connected before the view's own handler runs, which may stop the event there.
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(window_, "motion-notify-event", G_CALLBACK(on_motion), this);
}

PointerHider::~PointerHider() {
  expect_ui_thread("~PointerHider");
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  disarm();
  show();
  g_object_unref(blank_);
}

gboolean PointerHider::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<PointerHider*>(data);
  const bool fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (fullscreen == self->fullscreen_) return FALSE;
  self->fullscreen_ = fullscreen;
  if (fullscreen) {
    // The pointer rests from the moment the window fills the screen.
    self->arm();
  } else {
    self->disarm();
    self->show();
  }
  return FALSE;
}

gboolean PointerHider::on_motion(GtkWidget*, GdkEventMotion*, gpointer data) {
  auto* self = static_cast<PointerHider*>(data);
  if (!self->fullscreen_) return FALSE;
  self->show();
  self->arm();
  return FALSE;
}

gboolean PointerHider::on_idle(gpointer data) {
  auto* self = static_cast<PointerHider*>(data);
  self->idle_timer_ = 0;
  self->hide();
  return G_SOURCE_REMOVE;
}

gboolean PointerHider::on_watch(gpointer data) {
  auto* self = static_cast<PointerHider*>(data);
  // Views come and go while the pointer rests (the site's, at every reload): the windows of those
  // gone are let go, and those new are covered.
  auto gone = std::remove_if(self->kept_.begin(), self->kept_.end(), [](const Kept& kept) {
    if (!gdk_window_is_destroyed(kept.window)) return false;
    if (kept.cursor != nullptr) g_object_unref(kept.cursor);
    g_object_unref(kept.window);
    return true;
  });
  self->kept_.erase(gone, self->kept_.end());
  if (GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(self->window_)); top != nullptr) {
    self->cover(top);
  }
  for (Kept& kept : self->kept_) {
    GdkCursor* current = gdk_window_get_cursor(kept.window);
    if (current == self->blank_) continue;
    // The engine's newest choice is the one to give back at the next motion.
    if (kept.cursor != nullptr) g_object_unref(kept.cursor);
    kept.cursor = current != nullptr ? GDK_CURSOR(g_object_ref(current)) : nullptr;
    gdk_window_set_cursor(kept.window, self->blank_);
  }
  return G_SOURCE_CONTINUE;
}

void PointerHider::arm() {
  if (idle_timer_ != 0) g_source_remove(idle_timer_);
  idle_timer_ = g_timeout_add(static_cast<guint>(kIdleTime.count()), on_idle, this);
}

void PointerHider::disarm() {
  if (idle_timer_ != 0) g_source_remove(idle_timer_);
  idle_timer_ = 0;
}

void PointerHider::hide() {
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!kept_.empty() || top == nullptr) return;
  // The view paints into windows of its own below the toplevel's, each with its own cursor.
  cover(top);
  watch_timer_ = g_timeout_add(kWatchPeriodMs, on_watch, this);
}

void PointerHider::cover(GdkWindow* window) {
  const bool kept = std::any_of(kept_.begin(), kept_.end(),
                                [window](const Kept& k) { return k.window == window; });
  if (!kept) {
    GdkCursor* current = gdk_window_get_cursor(window);
    kept_.push_back({GDK_WINDOW(g_object_ref(window)),
                     current != nullptr ? GDK_CURSOR(g_object_ref(current)) : nullptr});
    gdk_window_set_cursor(window, blank_);
  }
  GList* children = gdk_window_get_children(window);
  for (GList* child = children; child != nullptr; child = child->next) {
    cover(GDK_WINDOW(child->data));
  }
  g_list_free(children);
}

void PointerHider::show() {
  if (watch_timer_ != 0) g_source_remove(watch_timer_);
  watch_timer_ = 0;
  for (const Kept& kept : kept_) {
    if (!gdk_window_is_destroyed(kept.window)) gdk_window_set_cursor(kept.window, kept.cursor);
    if (kept.cursor != nullptr) g_object_unref(kept.cursor);
    g_object_unref(kept.window);
  }
  kept_.clear();
}

}  // namespace veloria::shell
