// Brings a window of this program to the front when a second start of the program asks for it:
// shown, restored, raised and focused, full screen kept. `startup_id` is the second start's
// startup-notification id (DESKTOP_STARTUP_ID), empty when it had none; with it the desktop knows
// the activation was asked for. On X11 the window manager is also asked as a pager asks
// (x11_activation.h), which it obeys where a request of the application's own may be refused.
// UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace veloria::shell {

void bring_to_front(GtkWindow* window, const std::string& startup_id);

}  // namespace veloria::shell
