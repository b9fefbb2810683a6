/*
 * Hangs each folder off the matching per-user XDG base folder from GLib; nothing is created on
 * disk, and join_path would skip an empty identifier, leaving the base folder itself.
 */
#include "base/app_folders.h"

#include "base/paths.h"

#include <glib.h>

namespace veloria::base {

AppFolders app_folders(const std::string& identifier) {
  AppFolders folders;
  folders.config = join_path({g_get_user_config_dir(), identifier}, PathStyle::posix);
  folders.data = join_path({g_get_user_data_dir(), identifier}, PathStyle::posix);
  folders.cache = join_path({g_get_user_cache_dir(), identifier}, PathStyle::posix);
  folders.log = join_path({g_get_user_state_dir(), identifier, "logs"}, PathStyle::posix);
  return folders;
}

}  // namespace veloria::base
