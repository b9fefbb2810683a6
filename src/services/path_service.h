// "path": path arithmetic on this system's paths and the well-known folders of this desktop. The
// rules of both systems' paths are base/paths.h's; the examples here are POSIX ones, and under the
// Windows style '\' separates too, a root is "C:\", "\\server\share\" and the like, and the
// answers are written with '\'.
//
// Commands (all lexical: nothing touches the file system):
//   basename {path, ext?}  -> the last component, trailing separators ignored ("a/b/" -> "b");
//                             when `ext` is given and the name ends with it (and is longer than
//                             it), that suffix is removed ("a.txt", ".txt" -> "a").
//   dirname {path}         -> everything before the last component ("a/b" -> "a", "a" -> ".",
//                             "/a" -> "/", "/" -> "/"; "C:\a" -> "C:\", "C:a" -> "C:").
//   extname {path}         -> the last component's extension without the dot ("a.tar.gz" ->
//                             "gz"); a leading dot does not start an extension (".bashrc").
//   is_absolute {path}     -> true when the path names the same file from any working folder:
//                             it starts with '/' (Windows: a drive's root, a share, a device).
//   normalize {path}       -> "." and empty components dropped, ".." applied to the component
//                             before it; no trailing separator; "" -> ".", "/.." -> "/".
//   join {paths: [...]}    -> the parts joined with the separator and normalized; a later
//                             absolute part does not restart the path; [] -> ".".
//   resolve {paths: [...]} -> an absolute, normalized path: the current directory, then each
//                             part in turn, an absolute part replacing what came before
//                             (Windows: "\x" keeps the drive so far, "D:x" starts at "D:\"
//                             unless the drive so far is D).
//   resolve_directory {directory: u16, path?}
//                          -> the folder with that code (table below), with the relative `path`
//                             appended and normalized; under the Windows style each component as
//                             Windows opens it (trailing dots and spaces trimmed).
// Failures (besides the channel's argument errors):
//   basename/extname of a path without a last component ("", "/"):
//       "The path `P` has no file name"
//   extname of a name without extension: "The path `P` has no extension"
//   dirname of "": "An empty path has no parent folder"
//   resolve_directory with an unknown code: "Unknown directory code N"
//   a folder this system does not have (for example no XDG user folder configured):
//       "The NAME folder is not available on this system"
//   a `path` that does not start in the folder (absolute; Windows also "C:x", "\x", a share, a
//       device): "The path `P` must be relative to the folder"
//   a `path` that climbs out of the folder with ".." (Windows: also once trailing dots and
//       spaces are trimmed, or through a name of dots alone): "The path `P` leaves the folder"
//   Windows: a component that is a device name ("CON", "nul.json", "COM1"):
//       "The path `P` names a device"; one with ':': "The path `P` names a stream of a file"
//
// The directory codes, and where they point on this system: base/system_folders.h.
#pragma once

#include "base/paths.h"
#include "base/platform.h"
#include "base/system_folders.h"
#include "ipc/service.h"

#include <string>
#include <vector>

namespace veloria::services {

using base::Directory;
using base::DirectoryTable;
using base::system_directories;

// The name used in error texts, for example "app config"; "" for a value outside the table.
const char* directory_name(Directory directory);

class PathService : public ipc::Service {
 public:
  // `folders` answers resolve_directory; normally system_directories(identifier). `style`: the
  // system whose paths the commands read and build, normally this one.
  explicit PathService(DirectoryTable folders, base::PathStyle style = base::system_path_style());

  const std::string& name() const override { return name_; }

  // Runs on the UI thread. `resolve` reads the process's current directory at the
  // time of the call.
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;

 private:
  std::optional<ipc::CommandResult> resolve_directory(const ipc::CommandArgs& args);

  const std::string name_ = "path";
  const DirectoryTable folders_;
  const base::PathStyle style_;
};

}  // namespace veloria::services
