/*
 * Looks up the two known folders once each and builds every path from them; when known_folder
 * returns "", join_path skips that part and the path starts with the identifier instead.
 */
#include "base/app_folders.h"

#include "base/known_folders_windows.h"
#include "base/paths.h"

#include <knownfolders.h>

namespace veloria::base {

AppFolders app_folders(const std::string& identifier) {
  const std::string roaming = known_folder(FOLDERID_RoamingAppData);
  const std::string local = known_folder(FOLDERID_LocalAppData);
  AppFolders folders;
  folders.config = join_path({roaming, identifier}, PathStyle::windows);
  folders.data = join_path({local, identifier}, PathStyle::windows);
  folders.cache = join_path({local, identifier}, PathStyle::windows);
  folders.log = join_path({local, identifier, "logs"}, PathStyle::windows);
  return folders;
}

}  // namespace veloria::base
