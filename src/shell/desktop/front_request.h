// The second start's side of one running program per config folder: it asks the program that
// holds the lock to bring its window to the front, and ends. Over the session bus when there is
// one (FrontListener answers there); else, on X11, through the X server, for the managed window
// of the holder's process; on Wayland without a session bus nothing can reach the running
// program's window, and the request is not made. Needs no GTK and opens no window, so it is done
// before GTK is set up. Main thread, before the program runs.
#pragma once

#include <string>

namespace veloria::shell {

// Where the running program listens on the session bus, for the config folder named by `key`
// (base/instance_names.h): the bus name IDENTIFIER.Instance_KEY, an object path and interface
// made from the identifier, and the method Present(s startup_id).
struct FrontAddress {
  std::string bus_name;
  std::string object_path;
  std::string interface;
};
FrontAddress front_address(const std::string& identifier, const std::string& key);

// Asks the running program whose process id is `holder` (0: unknown) to bring its window to the
// front; waits a second at most for the bus's answer. Returns whether the request was delivered.
bool send_front_request(const FrontAddress& address, long holder);

}  // namespace veloria::shell
