// The user's folders as the program names them, and where each is on this system: the table
// the path commands answer from. Each system's side is a source file of its own
// (system_folders_posix.cpp, system_folders_windows.cpp).
//
// The codes, and where they point on Linux (GLib's view of the XDG base and user folders;
// ID is the application identifier); Windows' below:
//   code  name            folder
//    1    home            $HOME
//    2    desktop         XDG_DESKTOP_DIR of user-dirs.dirs ($HOME/Desktop when unset)
//    3    documents       XDG_DOCUMENTS_DIR
//    4    downloads       XDG_DOWNLOAD_DIR
//    5    music           XDG_MUSIC_DIR
//    6    pictures        XDG_PICTURES_DIR
//    7    videos          XDG_VIDEOS_DIR
//    8    public          XDG_PUBLICSHARE_DIR
//    9    templates       XDG_TEMPLATES_DIR
//   10    config          $XDG_CONFIG_HOME (~/.config)
//   11    data            $XDG_DATA_HOME (~/.local/share)
//   12    local data      same as data: Linux does not split roaming and local data
//   13    cache           $XDG_CACHE_HOME (~/.cache)
//   14    state           $XDG_STATE_HOME (~/.local/state)
//   15    runtime         $XDG_RUNTIME_DIR
//   16    temp            $TMPDIR, else /tmp
//   17    fonts           $XDG_DATA_HOME/fonts
//   18    executables     ~/.local/bin
//   19    app config      $XDG_CONFIG_HOME/ID  (holds store.json)
//   20    app data        $XDG_DATA_HOME/ID    (holds the web engine's profile)
//   21    app local data  $XDG_DATA_HOME/ID
//   22    app cache       $XDG_CACHE_HOME/ID
//   23    app log         $XDG_STATE_HOME/ID/logs
// On Windows (known folders, SHGetKnownFolderPath): home Profile; desktop, documents, downloads,
// music, pictures, videos, public, templates and fonts their own; config and data RoamingAppData;
// local data and cache LocalAppData; temp GetTempPathW's; app config and app data
// RoamingAppData\ID (holds store.json); app local data and app cache LocalAppData\ID (holds the
// engine's profile); app log LocalAppData\ID\logs. State, runtime and executables are not
// available there.
// The program keeps no folder of bundled resources (its page files are compiled in), so there is
// no code for one.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace veloria::base {

enum class Directory : std::uint16_t {
  kHome = 1,
  kDesktop = 2,
  kDocuments = 3,
  kDownloads = 4,
  kMusic = 5,
  kPictures = 6,
  kVideos = 7,
  kPublic = 8,
  kTemplates = 9,
  kConfig = 10,
  kData = 11,
  kLocalData = 12,
  kCache = 13,
  kState = 14,
  kRuntime = 15,
  kTemp = 16,
  kFonts = 17,
  kExecutables = 18,
  kAppConfig = 19,
  kAppData = 20,
  kAppLocalData = 21,
  kAppCache = 22,
  kAppLog = 23,
};

// The folder behind each code; a code missing from the map is not available on this system.
using DirectoryTable = std::map<Directory, std::string>;

// Reads the folders from the system (on Linux from GLib, which caches the environment on first
// use) for an application with the given identifier. Thread-safe.
DirectoryTable system_directories(const std::string& identifier);

}  // namespace veloria::base
