// Holds off the desktop's screen saver and display power saving while a window is full screen:
// a wall screen that goes black after ten idle minutes is a broken wall screen.
//
// Where the session has an inhibit service (org.freedesktop.ScreenSaver on the session bus, which
// the desktops and their screen lockers offer), the window asks it; on a bare X11 session without
// one, the X server's screen-saver extension is suspended instead, which also holds off DPMS.
// Released when the window leaves full screen or is hidden, and at the end. The program does not
// use GtkApplication, so GTK's own application inhibit is not at hand.
//
// UI thread only; lives as long as its window. Bus calls are asynchronous; an answer that
// arrives after the window is gone releases what it was granted.
#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace veloria::shell {

class ScreenSaverInhibit {
 public:
  explicit ScreenSaverInhibit(GtkWindow* window);
  ~ScreenSaverInhibit();

  ScreenSaverInhibit(const ScreenSaverInhibit&) = delete;
  ScreenSaverInhibit& operator=(const ScreenSaverInhibit&) = delete;

 private:
  struct State;

  static gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
  static void on_mapping(GtkWidget* widget, gpointer data);
  void update(bool wanted);

  GtkWindow* window_;
  std::shared_ptr<State> state_;
};

}  // namespace veloria::shell
