// Whether the session has a D-Bus session bus: one named in the environment, or the per-user bus
// of a systemd session ($XDG_RUNTIME_DIR/bus). Asking GLib for one that does not exist would have
// it start a bus of its own through dbus-launch, which costs time and helps nobody. Any thread.
#pragma once

namespace veloria::shell {

bool session_bus_present();

}  // namespace veloria::shell
