#include "shell/desktop/front_request.h"

#include "shell/desktop/session_bus.h"
#include "shell/desktop/x11_activation.h"

#include <gio/gio.h>

#include <algorithm>

namespace veloria::shell {
namespace {

// The running program answers at once from its main loop; one that does not answer within this
// is busy, and the X server is asked instead.
constexpr int kCallTimeoutMs = 1000;

bool present_over_bus(const FrontAddress& address) {
  if (!session_bus_present()) return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
  GVariant* reply = g_dbus_connection_call_sync(
      bus, address.bus_name.c_str(), address.object_path.c_str(), address.interface.c_str(),
      "Present", g_variant_new("(s)", startup_id != nullptr ? startup_id : ""), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

// A window that closes between the listing of the clients and the reading of its process id
// raises an X error, which Xlib's default handler answers by ending the process.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

bool present_through_x_server(long holder) {
  if (holder <= 0) return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XSetErrorHandler(ignore_x_error);
  const Window window = client_window_of_process(display, holder);
  if (window != None) activate_x_window(display, window);
  XCloseDisplay(display);
  return window != None;
}

}  // namespace

FrontAddress front_address(const std::string& identifier, const std::string& key) {
  // Bus names may hold '-', object paths and interface names may not.
  std::string dotted = identifier;
  std::replace(dotted.begin(), dotted.end(), '-', '_');
  std::string path = "/" + dotted;
  std::replace(path.begin(), path.end(), '.', '/');
  return {identifier + ".Instance_" + key, path + "/Instance", dotted + ".Instance"};
}

bool send_front_request(const FrontAddress& address, long holder) {
  return present_over_bus(address) || present_through_x_server(holder);
}

}  // namespace veloria::shell
