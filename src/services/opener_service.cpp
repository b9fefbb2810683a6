#include "services/opener_service.h"

#include "base/paths.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace veloria::services {
namespace {

using ipc::CommandResult;

}  // namespace

std::string url_not_allowed_text(const std::string& url) {
  return "Not allowed to open url " + url;
}

OpenerService::OpenerService(ipc::UrlScope scope, std::unique_ptr<DesktopLauncher> launcher,
                             base::PathStyle style)
    : scope_(std::move(scope)), launcher_(std::move(launcher)), style_(style) {}

std::optional<CommandResult> OpenerService::handle(const std::string& command,
                                                   const ipc::CommandArgs& args) {
  if (command == "open_url") {
    auto url = ipc::require_string(args, "url", command);
    if (!url) return url.as_result();
    auto with = ipc::optional_string(args, "with", command);
    if (!with) return with.as_result();
    // The launcher hands the address on as a C string: one with a NUL byte would open less than
    // what the scope saw.
    if (url->find('\0') != std::string::npos || !ipc::scope_allows(scope_, *url)) {
      return CommandResult::Error(url_not_allowed_text(*url));
    }
    if (auto error = launcher_->open_uri(*url, *with)) return CommandResult::Error(*error);
    return CommandResult::Ok();
  }
  if (command == "reveal_item_in_dir") {
    auto path = ipc::require_string(args, "path", command);
    if (!path) return path.as_result();
    if (!base::is_absolute_path(*path, style_)) {
      return CommandResult::Error("The path `" + *path + "` must be absolute");
    }
    // Even a look at a share's file sends the user's credentials to its host, and a device is no
    // item of a folder: both are refused before the disk is asked.
    if (base::path_root(*path, style_).start == base::PathStart::share) {
      return CommandResult::Error("The path `" + *path + "` is on a network share");
    }
    if (base::names_device(*path, style_)) {
      return CommandResult::Error("The path `" + *path + "` names a device");
    }
    // A file name holds no NUL byte; the check would otherwise see only the part before it.
    std::error_code unreadable;
    if (path->find('\0') != std::string::npos ||
        !std::filesystem::exists(std::filesystem::path(*path), unreadable)) {
      return CommandResult::Error("The path `" + *path + "` does not exist");
    }
    if (auto error = launcher_->reveal(*path)) return CommandResult::Error(*error);
    return CommandResult::Ok();
  }
  return std::nullopt;
}

}  // namespace veloria::services
