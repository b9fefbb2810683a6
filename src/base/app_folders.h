// The program's own folders under the user's base folders, named after its identifier: the
// settings (and the operator's accepted certificates beside them), the web engine's data and
// cache, the logs. On Linux the XDG base folders, read from GLib, which takes the environment at
// its first use (app_folders_posix.cpp); on Windows the known folders RoamingAppData\ID for the
// settings and LocalAppData\ID for the rest (app_folders_windows.cpp). Thread-safe.
#pragma once

#include <string>

namespace veloria::base {

struct AppFolders {
  std::string config;  // $XDG_CONFIG_HOME/ID: store.json, certificates/
  std::string data;    // $XDG_DATA_HOME/ID: the engine's profile (cookies, local storage)
  std::string cache;   // $XDG_CACHE_HOME/ID
  std::string log;     // $XDG_STATE_HOME/ID/logs
};

AppFolders app_folders(const std::string& identifier);

}  // namespace veloria::base
