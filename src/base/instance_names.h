// The names a running program goes by for one config folder: its lock file, and a key that the
// shell turns into its name on the session bus. Both come from the config folder's path, so two
// config folders (two users, or one user with two HOMEs) never share them, while every start for
// the same folder finds the same ones. The path is taken as written, without resolving links.
#pragma once

#include <string>

namespace veloria::base {

struct InstanceNames {
  std::string key;        // 16 lower-case hex digits, a hash of the config folder's path
  std::string lock_path;  // RUNTIME/IDENTIFIER/instance-KEY.lock, or CONFIG/instance.lock
};

// `runtime_folder` is $XDG_RUNTIME_DIR when it names an existing folder, else empty: then the
// lock lives in the config folder itself.
InstanceNames instance_names(const std::string& identifier, const std::string& config_folder,
                             const std::string& runtime_folder);

}  // namespace veloria::base
