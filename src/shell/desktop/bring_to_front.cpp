/*
 * Presents the window through GTK first, then repeats the request to the X window manager where
 * the window is an X11 one.
 */
#include "shell/desktop/bring_to_front.h"

#include "shell/ui_thread.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>

#include "shell/desktop/x11_activation.h"
#endif

namespace veloria::shell {

void bring_to_front(GtkWindow* window, const std::string& startup_id) {
  expect_ui_thread("bring_to_front");
  if (!startup_id.empty()) gtk_window_set_startup_id(window, startup_id.c_str());
  gtk_window_present(window);
#ifdef GDK_WINDOWING_X11
  // Null until the window is realized; on a Wayland display the type check fails instead.
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
    activate_x_window(GDK_WINDOW_XDISPLAY(native), GDK_WINDOW_XID(native));
  }
#endif
}

}  // namespace veloria::shell
