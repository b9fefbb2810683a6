/*
 * Builds the table of folders from Windows' known folders, the temporary folder and app_folders().
 * Roaming and local application data are read first, since each serves several codes and also
 * decides whether the application's own folders are listed. An empty text stands for a folder that
 * could not be had, and its code stays out of the table.
 */
#include "base/system_folders.h"

#include "base/app_folders.h"
#include "base/known_folders_windows.h"
#include "base/wide_text_windows.h"

#include <knownfolders.h>

namespace veloria::base {
namespace {

void put(DirectoryTable& table, Directory code, const std::string& folder) {
  if (!folder.empty()) table[code] = folder;
}

// GetTempPathW's folder, without its closing separator.
std::string temp_folder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // Zero is a failure; a value above MAX_PATH is the size needed, with nothing usable in the
  // buffer.
  if (length == 0 || length > MAX_PATH) return {};
  std::string text = utf8_text(folder, length);
  // "C:\Temp\" becomes "C:\Temp", but "C:\", three bytes long, keeps its separator: "C:" would
  // mean the drive's working folder.
  if (text.size() > 3 && text.back() == '\\') text.pop_back();
  return text;
}

}  // namespace

// State, runtime and executables have no counterpart on Windows and are left out.
DirectoryTable system_directories(const std::string& identifier) {
  DirectoryTable table;
  const std::string roaming = known_folder(FOLDERID_RoamingAppData);
  const std::string local = known_folder(FOLDERID_LocalAppData);
  put(table, Directory::kHome, known_folder(FOLDERID_Profile));
  put(table, Directory::kDesktop, known_folder(FOLDERID_Desktop));
  put(table, Directory::kDocuments, known_folder(FOLDERID_Documents));
  put(table, Directory::kDownloads, known_folder(FOLDERID_Downloads));
  put(table, Directory::kMusic, known_folder(FOLDERID_Music));
  put(table, Directory::kPictures, known_folder(FOLDERID_Pictures));
  put(table, Directory::kVideos, known_folder(FOLDERID_Videos));
  put(table, Directory::kPublic, known_folder(FOLDERID_Public));
  put(table, Directory::kTemplates, known_folder(FOLDERID_Templates));
  put(table, Directory::kConfig, roaming);
  put(table, Directory::kData, roaming);
  put(table, Directory::kLocalData, local);
  put(table, Directory::kCache, local);
  put(table, Directory::kTemp, temp_folder());
  put(table, Directory::kFonts, known_folder(FOLDERID_Fonts));
  const AppFolders own = app_folders(identifier);
  // Without its known folder an application folder would be a relative name: left out too.
  if (!roaming.empty()) {
    table[Directory::kAppConfig] = own.config;
    // Application data shares the roaming folder with the configuration; own.data, used below,
    // serves the local code.
    table[Directory::kAppData] = own.config;
  }
  if (!local.empty()) {
    table[Directory::kAppLocalData] = own.data;
    table[Directory::kAppCache] = own.cache;
    table[Directory::kAppLog] = own.log;
  }
  return table;
}

}  // namespace veloria::base
