// The file a store's path names. A relative path is taken from the program's config folder, an
// absolute one as it is, both normalised as the system opens them (base/paths.h): under the
// Windows style the separators become '\' and trailing dots and spaces leave each name, so that
// "store.json." and "store.json" are one store, as they are one file there.
//
// Refused, as no settings file can live there (a write would report success and keep nothing):
//   a relative path with no config folder known: "unknown path"
//   Windows: "C:x" or "\x", whose folder is the process's working folder of the moment:
//       "The path `P` must be absolute or relative to the config folder"
//   Windows: a device ("nul.json", "\\.\COM1"): "The path `P` names a device"
//   Windows: an alternate data stream ("store.json:x"): "The path `P` names a stream of a file"
//   Windows: a name of dots alone ("..."): "The path `P` has a name of dots alone"
#pragma once

#include "base/paths.h"

#include <optional>
#include <string>

namespace veloria::store {

struct StorePath {
  std::optional<std::string> file;  // the file, or nothing with `error` saying why
  std::string error;
};

StorePath resolve_store_path(const std::string& path,
                             const std::optional<std::string>& config_folder,
                             base::PathStyle style);

}  // namespace veloria::store
