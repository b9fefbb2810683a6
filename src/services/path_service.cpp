/*
 * Answers the path commands by matching the command name, reading the arguments through the ipc
 * helpers and passing the text to the base path functions under the style chosen at construction.
 * Argument errors are returned as they come from the helpers, and std::nullopt says that the name
 * is not one of these commands. Folder lookups combine two tables: the one here names the codes,
 * the one given to the constructor holds their locations. Calls leave no state behind, so their
 * order does not matter.
 */
#include "services/path_service.h"

#include "base/paths.h"
#include "base/platform.h"

#include <utility>

namespace veloria::services {
namespace {

using base::PathVerdict;
using ipc::CommandResult;
using nlohmann::json;

struct DirectoryInfo {
  Directory code;
  const char* name;
};

// Also decides which codes are known: resolve_directory reports a code without a row here as
// unknown, even if the folder table has an entry for it.
const DirectoryInfo kDirectories[] = {
    {Directory::kHome, "home"},
    {Directory::kDesktop, "desktop"},
    {Directory::kDocuments, "documents"},
    {Directory::kDownloads, "downloads"},
    {Directory::kMusic, "music"},
    {Directory::kPictures, "pictures"},
    {Directory::kVideos, "videos"},
    {Directory::kPublic, "public"},
    {Directory::kTemplates, "templates"},
    {Directory::kConfig, "config"},
    {Directory::kData, "data"},
    {Directory::kLocalData, "local data"},
    {Directory::kCache, "cache"},
    {Directory::kState, "state"},
    {Directory::kRuntime, "runtime"},
    {Directory::kTemp, "temp"},
    {Directory::kFonts, "fonts"},
    {Directory::kExecutables, "executables"},
    {Directory::kAppConfig, "app config"},
    {Directory::kAppData, "app data"},
    {Directory::kAppLocalData, "app local data"},
    {Directory::kAppCache, "app cache"},
    {Directory::kAppLog, "app log"},
};

std::string no_file_name_text(const std::string& path) {
  return "The path `" + path + "` has no file name";
}

// Reads `paths` as an array of strings.
ipc::ArgResult<std::vector<std::string>> read_paths(const ipc::CommandArgs& args,
                                                    const std::string& command) {
  using R = ipc::ArgResult<std::vector<std::string>>;
  auto array = ipc::require_array(args, "paths", command);
  if (!array) return R::Error(array.error());
  std::vector<std::string> paths;
  for (const auto& item : *array) {
    // One item that is not a string fails the whole command. An empty array passes and gives an
    // empty list.
    if (!item.is_string()) {
      return R::Error(
          ipc::invalid_args_text("paths", command, ipc::invalid_type_cause(item, "a string")));
    }
    paths.push_back(item.get<std::string>());
  }
  return R::Value(std::move(paths));
}

}  // namespace

const char* directory_name(Directory directory) {
  for (const auto& info : kDirectories) {
    if (info.code == directory) return info.name;
  }
  // An empty string rather than null, because resolve_directory reads the first character of the
  // result without a check.
  return "";
}

PathService::PathService(DirectoryTable folders, base::PathStyle style)
    : folders_(std::move(folders)), style_(style) {}

std::optional<CommandResult> PathService::handle(const std::string& command,
                                                 const ipc::CommandArgs& args) {
  if (command == "join" || command == "resolve") {
    auto paths = read_paths(args, command);
    if (!paths) return paths.as_result();
    if (command == "join") {
      return CommandResult::Ok(base::normalize_path(base::join_path(*paths, style_), style_));
    }
    // Starting from the current folder gives relative parts a base, and an empty list yields that
    // folder. From "/w", the parts "a", "/b", "c" give "/w/a", then "/b", then "/b/c"; join would
    // give "a/b/c".
    std::string resolved = base::current_folder();
    for (const auto& part : *paths) resolved = base::resolve_path(resolved, part, style_);
    return CommandResult::Ok(base::normalize_path(resolved, style_));
  }
  if (command == "resolve_directory") return resolve_directory(args);

  // Checked before `path` is read, so that an unknown command gives std::nullopt and not an
  // argument error.
  if (command != "basename" && command != "dirname" && command != "extname" &&
      command != "is_absolute" && command != "normalize") {
    return std::nullopt;
  }
  auto path_arg = ipc::require_string(args, "path", command);
  if (!path_arg) return path_arg.as_result();
  const std::string& path = *path_arg;

  if (command == "is_absolute") return CommandResult::Ok(base::is_absolute_path(path, style_));
  if (command == "normalize") return CommandResult::Ok(base::normalize_path(path, style_));

  if (command == "dirname") {
    if (path.empty()) return CommandResult::Error("An empty path has no parent folder");
    // The root is its own parent.
    return CommandResult::Ok(base::parent_folder(path, style_));
  }

  std::string name = base::last_component(path, style_);
  if (name.empty()) return CommandResult::Error(no_file_name_text(path));

  if (command == "basename") {
    auto ext = ipc::optional_string(args, "ext", command);
    if (!ext) return ext.as_result();
    // The name must be strictly longer than the suffix: this keeps the subtraction from wrapping
    // and leaves ".md" whole when `ext` is ".md". For "notes.md" and ".md", 8 - 3 = 5, so the
    // comparison starts at index 5 and the name is cut to "notes". Case counts.
    if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() &&
        name.compare(name.size() - (*ext)->size(), std::string::npos, **ext) == 0) {
      name.resize(name.size() - (*ext)->size());
    }
    return CommandResult::Ok(name);
  }

  // extname
  const std::size_t dot = name.rfind('.');
  // Refuses a name without a dot, with its last dot in front (".bashrc") or with it at the end
  // ("a."), where the extension would be empty.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
    return CommandResult::Error("The path `" + path + "` has no extension");
  }
  return CommandResult::Ok(name.substr(dot + 1));
}

std::optional<CommandResult> PathService::resolve_directory(const ipc::CommandArgs& args) {
  const std::string command = "resolve_directory";
  auto code = ipc::require_u32(args, "directory", command);
  if (!code) return code.as_result();
  // The range test comes before the cast, so a number wider than 16 bits is refused instead of
  // converted.
  if (*code > 0xffff || directory_name(static_cast<Directory>(*code))[0] == '\0') {
    return CommandResult::Error("Unknown directory code " + std::to_string(*code));
  }
  const auto directory = static_cast<Directory>(*code);
  auto folder = folders_.find(directory);
  if (folder == folders_.end()) {
    return CommandResult::Error(std::string("The ") + directory_name(directory) +
                                " folder is not available on this system");
  }
  auto sub = ipc::optional_string(args, "path", command);
  if (!sub) return sub.as_result();
  // A missing and an empty `path` both mean the folder itself.
  if (!*sub || (*sub)->empty()) {
    return CommandResult::Ok(base::normalize_path(folder->second, style_));
  }

  const std::string& relative = **sub;
  const base::CheckedPath confined = base::confine_to_folder(relative, style_);
  const std::string quoted = "The path `" + relative + "` ";
  // Every verdict but `fine` returns an error, so only a confined path reaches the join below,
  // which takes confined.path and not the caller's text.
  switch (confined.verdict) {
    case PathVerdict::fine:
      break;
    case PathVerdict::not_relative:
      return CommandResult::Error(quoted + "must be relative to the folder");
    case PathVerdict::device:
      return CommandResult::Error(quoted + "names a device");
    case PathVerdict::stream:
      return CommandResult::Error(quoted + "names a stream of a file");
    case PathVerdict::leaves:
    case PathVerdict::dots_alone:
      return CommandResult::Error(quoted + "leaves the folder");
  }
  return CommandResult::Ok(
      base::normalize_path(base::join_path({folder->second, confined.path}, style_), style_));
}

}  // namespace veloria::services
