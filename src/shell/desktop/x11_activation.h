// Bringing a window to the front through the X server: the window manager is asked, as a pager
// would ask it (_NET_ACTIVE_WINDOW with source 2), to raise, restore and focus the window. A
// request from an application (source 1) is subject to the window manager's focus-stealing
// prevention, which openbox applies, and an operator who starts the program again has asked for
// its window. Plain Xlib, usable before and without GTK; any thread, one Display per thread.
#pragma once

#include <X11/Xlib.h>

namespace veloria::shell {

// Sends the request for `window` (a top-level window the window manager manages) and flushes it.
void activate_x_window(Display* display, Window window);

// The first window of the window manager's client list (_NET_CLIENT_LIST) whose _NET_WM_PID is
// `pid`; None when there is none.
Window client_window_of_process(Display* display, long pid);

}  // namespace veloria::shell
