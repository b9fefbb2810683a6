// Hides the mouse pointer over a full-screen window after a while without motion: a wall screen
// should not show an arrow left where somebody last touched the mouse. The next motion brings it
// back. Outside full screen the pointer is never hidden. UI thread only; lives as long as its
// window.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <vector>

namespace veloria::shell {

class PointerHider {
 public:
  static constexpr std::chrono::milliseconds kIdleTime{3000};

  // `view` is the widget that fills the window and receives the pointer's motion.
  PointerHider(GtkWindow* window, GtkWidget* view);
  ~PointerHider();

  PointerHider(const PointerHider&) = delete;
  PointerHider& operator=(const PointerHider&) = delete;

 private:
  // A window of the toplevel's tree and the cursor it had before the pointer was hidden.
  struct Kept {
    GdkWindow* window;  // owned reference
    GdkCursor* cursor;  // owned reference, or null for the parent's cursor
  };

  static gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
  static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data);
  static gboolean on_idle(gpointer data);
  static gboolean on_watch(gpointer data);

  void arm();
  void disarm();
  void hide();
  void show();
  void cover(GdkWindow* window);

  GtkWindow* window_;
  GtkWidget* view_;
  GdkCursor* blank_;
  bool fullscreen_ = false;
  guint idle_timer_ = 0;
  guint watch_timer_ = 0;
  std::vector<Kept> kept_;  // non-empty while hidden
};

}  // namespace veloria::shell
