// "path": path arithmetic on POSIX paths and the well-known folders of this desktop.
//
// Commands (all lexical: nothing touches the file system):
//   basename {path, ext?}  -> the last component, trailing '/' ignored ("a/b/" -> "b"); when
//                             `ext` is given and the name ends with it (and is longer than it),
//                             that suffix is removed ("a.txt", ".txt" -> "a").
//   dirname {path}         -> everything before the last component ("a/b" -> "a", "a" -> ".",
//                             "/a" -> "/", "/" -> "/").
//   extname {path}         -> the last component's extension without the dot ("a.tar.gz" ->
//                             "gz"); a leading dot does not start an extension (".bashrc").
//   is_absolute {path}     -> true when the path starts with '/'.
//   normalize {path}       -> "." and empty components dropped, ".." applied to the component
//                             before it; no trailing '/'; "" -> ".", "/.." -> "/".
//   join {paths: [...]}    -> the parts joined with '/' and normalized; a later absolute part
//                             does not restart the path; [] -> ".".
//   resolve {paths: [...]} -> an absolute, normalized path: the current directory, then each
//                             part in turn, an absolute part replacing what came before.
//   resolve_directory {directory: u16, path?}
//                          -> the folder with that code (table below), with the relative `path`
//                             appended and normalized.
// Failures (besides the channel's argument errors):
//   basename/extname of a path without a last component ("", "/"):
//       "The path `P` has no file name"
//   extname of a name without extension: "The path `P` has no extension"
//   dirname of "": "An empty path has no parent folder"
//   resolve_directory with an unknown code: "Unknown directory code N"
//   a folder this system does not have (for example no XDG user folder configured):
//       "The NAME folder is not available on this system"
//   an absolute `path`: "The path `P` must be relative to the folder"
//   a `path` that climbs out of the folder with "..": "The path `P` leaves the folder"
//
// Directory codes, and where they point on Linux (GLib's view of the XDG base and user folders;
// ID is the application identifier):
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
// The program keeps no folder of bundled resources (its page files are compiled in), so there is
// no code for one.
#pragma once

#include "ipc/service.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace veloria::services {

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

// The name used in error texts, for example "app config"; "" for a value outside the table.
const char* directory_name(Directory directory);

// Reads the folders from GLib (which caches the environment on first use) for an application
// with the given identifier. Thread-safe.
DirectoryTable system_directories(const std::string& identifier);

class PathService : public ipc::Service {
 public:
  // `folders` answers resolve_directory; normally system_directories(identifier).
  explicit PathService(DirectoryTable folders);

  const std::string& name() const override { return name_; }

  // Runs on the UI thread. `resolve` reads the process's current directory at the
  // time of the call.
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;

 private:
  std::optional<ipc::CommandResult> resolve_directory(const ipc::CommandArgs& args);

  const std::string name_ = "path";
  const DirectoryTable folders_;
};

}  // namespace veloria::services
