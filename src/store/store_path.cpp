#include "store/store_path.h"

namespace veloria::store {

StorePath resolve_store_path(const std::string& path,
                             const std::optional<std::string>& config_folder,
                             base::PathStyle style) {
  const std::string quoted = "The path `" + path + "` ";
  std::string full = path;
  switch (base::path_root(path, style).start) {
    case base::PathStart::relative:
      if (!config_folder) return {std::nullopt, "unknown path"};
      full = base::join_path({*config_folder, path}, style);
      break;
    case base::PathStart::drive_relative:
    case base::PathStart::rooted:
      return {std::nullopt, quoted + "must be absolute or relative to the config folder"};
    default:
      break;
  }
  const base::CheckedPath opened = base::path_as_opened(full, style);
  switch (opened.verdict) {
    case base::PathVerdict::fine:
      return {opened.path, {}};
    case base::PathVerdict::device:
      return {std::nullopt, quoted + "names a device"};
    case base::PathVerdict::stream:
      return {std::nullopt, quoted + "names a stream of a file"};
    default:
      return {std::nullopt, quoted + "has a name of dots alone"};
  }
}

}  // namespace veloria::store
