#include "services/path_service.h"

#include "base/paths.h"
#include "base/platform.h"

#include <utility>

namespace veloria::services {
namespace {

using base::is_absolute_path;
using base::join_with_slash;
using base::normalize_path;
using ipc::CommandResult;
using nlohmann::json;

struct DirectoryInfo {
  Directory code;
  const char* name;
};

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

std::string strip_trailing_slashes(const std::string& path) {
  std::size_t end = path.find_last_not_of('/');
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// The last component, or "" when there is none.
std::string last_component(const std::string& path) {
  const std::string trimmed = strip_trailing_slashes(path);
  std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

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
  return "";
}

PathService::PathService(DirectoryTable folders) : folders_(std::move(folders)) {}

std::optional<CommandResult> PathService::handle(const std::string& command,
                                                 const ipc::CommandArgs& args) {
  if (command == "join" || command == "resolve") {
    auto paths = read_paths(args, command);
    if (!paths) return paths.as_result();
    if (command == "join") return CommandResult::Ok(normalize_path(join_with_slash(*paths)));
    std::string resolved = base::current_folder();
    for (const auto& part : *paths) {
      resolved = is_absolute_path(part) ? part : join_with_slash({resolved, part});
    }
    return CommandResult::Ok(normalize_path(resolved));
  }
  if (command == "resolve_directory") return resolve_directory(args);

  if (command != "basename" && command != "dirname" && command != "extname" &&
      command != "is_absolute" && command != "normalize") {
    return std::nullopt;
  }
  auto path_arg = ipc::require_string(args, "path", command);
  if (!path_arg) return path_arg.as_result();
  const std::string& path = *path_arg;

  if (command == "is_absolute") return CommandResult::Ok(is_absolute_path(path));
  if (command == "normalize") return CommandResult::Ok(normalize_path(path));

  if (command == "dirname") {
    if (path.empty()) return CommandResult::Error("An empty path has no parent folder");
    const std::string trimmed = strip_trailing_slashes(path);
    if (trimmed.empty()) return CommandResult::Ok("/");  // the root is its own parent
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return CommandResult::Ok(".");
    const std::string parent = strip_trailing_slashes(trimmed.substr(0, slash));
    return CommandResult::Ok(parent.empty() ? "/" : parent);
  }

  std::string name = last_component(path);
  if (name.empty()) return CommandResult::Error(no_file_name_text(path));

  if (command == "basename") {
    auto ext = ipc::optional_string(args, "ext", command);
    if (!ext) return ext.as_result();
    if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() &&
        name.compare(name.size() - (*ext)->size(), std::string::npos, **ext) == 0) {
      name.resize(name.size() - (*ext)->size());
    }
    return CommandResult::Ok(name);
  }

  // extname
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
    return CommandResult::Error("The path `" + path + "` has no extension");
  }
  return CommandResult::Ok(name.substr(dot + 1));
}

std::optional<CommandResult> PathService::resolve_directory(const ipc::CommandArgs& args) {
  const std::string command = "resolve_directory";
  auto code = ipc::require_u32(args, "directory", command);
  if (!code) return code.as_result();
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
  if (!*sub || (*sub)->empty()) return CommandResult::Ok(normalize_path(folder->second));

  const std::string& relative = **sub;
  if (is_absolute_path(relative)) {
    return CommandResult::Error("The path `" + relative + "` must be relative to the folder");
  }
  const std::string normalized = normalize_path(relative);
  if (normalized == ".." || normalized.rfind("../", 0) == 0) {
    return CommandResult::Error("The path `" + relative + "` leaves the folder");
  }
  return CommandResult::Ok(normalize_path(join_with_slash({folder->second, normalized})));
}

}  // namespace veloria::services
