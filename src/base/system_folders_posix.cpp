/*
 * Builds the table of folders from GLib, the environment and app_folders(). Base folders are read
 * once and reused for several codes, user folders go straight into the table, and the
 * application's own come last. A folder that put() finds null or empty gets no entry, which is how
 * callers learn that it is not available.
 */
#include "base/system_folders.h"

#include "base/app_folders.h"

#include <glib.h>

namespace veloria::base {
namespace {

// Null is tested before the first character is read. The assignment copies the text, so the table
// does not depend on GLib's or the environment's memory.
void put(DirectoryTable& table, Directory code, const char* folder) {
  if (folder != nullptr && folder[0] != '\0') table[code] = folder;
}

}  // namespace

DirectoryTable system_directories(const std::string& identifier) {
  DirectoryTable table;
  const std::string home = g_get_home_dir();
  const std::string config = g_get_user_config_dir();
  const std::string data = g_get_user_data_dir();
  const std::string cache = g_get_user_cache_dir();
  const std::string state = g_get_user_state_dir();

  put(table, Directory::kHome, home.c_str());
  // GLib returns null for a user folder it has no setting for, and put() then leaves the code out.
  put(table, Directory::kDesktop, g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
  put(table, Directory::kDocuments, g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
  put(table, Directory::kDownloads, g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
  put(table, Directory::kMusic, g_get_user_special_dir(G_USER_DIRECTORY_MUSIC));
  put(table, Directory::kPictures, g_get_user_special_dir(G_USER_DIRECTORY_PICTURES));
  put(table, Directory::kVideos, g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS));
  put(table, Directory::kPublic, g_get_user_special_dir(G_USER_DIRECTORY_PUBLIC_SHARE));
  put(table, Directory::kTemplates, g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES));
  put(table, Directory::kConfig, config.c_str());
  put(table, Directory::kData, data.c_str());
  put(table, Directory::kLocalData, data.c_str());
  put(table, Directory::kCache, cache.c_str());
  put(table, Directory::kState, state.c_str());
  // GLib falls back to the cache folder when XDG_RUNTIME_DIR is unset; a runtime folder must be
  // private to the user's session, so only the real one is offered.
  put(table, Directory::kRuntime, g_getenv("XDG_RUNTIME_DIR"));
  put(table, Directory::kTemp, g_get_tmp_dir());
  // From here on the entries are assigned directly, without put()'s test for empty text.
  table[Directory::kFonts] = data + "/fonts";
  table[Directory::kExecutables] = home + "/.local/bin";
  const AppFolders own = app_folders(identifier);
  table[Directory::kAppConfig] = own.config;
  table[Directory::kAppData] = own.data;
  // Data is not split into roaming and local here, so both codes give the same folder.
  table[Directory::kAppLocalData] = own.data;
  table[Directory::kAppCache] = own.cache;
  table[Directory::kAppLog] = own.log;
  return table;
}

}  // namespace veloria::base
