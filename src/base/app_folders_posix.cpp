#include "base/app_folders.h"

#include "base/paths.h"

#include <glib.h>

namespace veloria::base {

AppFolders app_folders(const std::string& identifier) {
  AppFolders folders;
  folders.config = join_with_slash({g_get_user_config_dir(), identifier});
  folders.data = join_with_slash({g_get_user_data_dir(), identifier});
  folders.cache = join_with_slash({g_get_user_cache_dir(), identifier});
  folders.log = join_with_slash({g_get_user_state_dir(), identifier, "logs"});
  return folders;
}

}  // namespace veloria::base
