#include "shell/desktop/x11_activation.h"

#include <X11/Xatom.h>

namespace veloria::shell {
namespace {

constexpr long kSourcePager = 2;

// The items of a 32-bit property of `window` of `type`, in an Xlib allocation the caller frees
// with XFree; nullptr when it is missing or of another type.
unsigned char* property_items(Display* display, Window window, const char* name, Atom type,
                              unsigned long* count) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  *count = 0;
  const int status =
      XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1L << 16, False,
                         type, &actual_type, &actual_format, count, &left, &data);
  if (status != Success || actual_type != type || actual_format != 32) {
    if (data != nullptr) XFree(data);
    *count = 0;
    return nullptr;
  }
  return data;
}

}  // namespace

void activate_x_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = kSourcePager;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

Window client_window_of_process(Display* display, long pid) {
  unsigned long count = 0;
  unsigned char* list =
      property_items(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW, &count);
  if (list == nullptr) return None;
  // Format-32 items come as longs, whatever the width of a long.
  const auto* windows = reinterpret_cast<const unsigned long*>(list);
  Window found = None;
  for (unsigned long i = 0; i < count && found == None; ++i) {
    unsigned long pids = 0;
    unsigned char* data = property_items(display, windows[i], "_NET_WM_PID", XA_CARDINAL, &pids);
    if (data == nullptr) continue;
    if (pids > 0 && static_cast<long>(*reinterpret_cast<const unsigned long*>(data)) == pid) {
      found = windows[i];
    }
    XFree(data);
  }
  XFree(list);
  return found;
}

}  // namespace veloria::shell
