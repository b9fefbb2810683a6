// "opener": hands addresses and files to the desktop's own programs.
//
//   open_url {url, with?}         -> null once the address has been handed over. `url` must match
//       the opener URL scope (mailto:, tel:, http://, https://) and hold no NUL byte, otherwise the
//       answer is "Not allowed to open url " + url and nothing is opened. `with` names the
//       program to use (its desktop entry id, with or without ".desktop"); without it the
//       desktop's default handler for the address's scheme opens it.
//   reveal_item_in_dir {path}     -> null once the file manager has been asked to show the item.
//       `path` must be absolute and exist (a path with a NUL byte does not). Windows: a path on a
//       network share ("\\server\share\x") and a device's ("\\.\COM1", "C:\x\NUL") are refused
//       before anything looks at the disk.
// Failures besides the scope refusal and argument errors: the launcher's own error text (for
// example no program handles the scheme), "The path `P` must be absolute",
// "The path `P` does not exist", "The path `P` is on a network share", "The path `P` names a
// device".
//
// The program registers it with the link-click script in the main window's top-level page, which
// sends open_url for links that should leave the page.
#pragma once

#include "base/paths.h"
#include "base/platform.h"
#include "ipc/access_policy.h"
#include "ipc/service.h"

#include <memory>
#include <optional>
#include <string>

namespace veloria::services {

// How the opener reaches the desktop: the shell's launcher of each system (on Linux over GIO,
// shell/desktop/gio_launcher.h), a fake in tests so that nothing is opened. Called on the opener's
// worker thread.
class DesktopLauncher {
 public:
  virtual ~DesktopLauncher() = default;
  // Opens `uri` with the program whose desktop entry id is `with`, or with the default handler
  // for its scheme. Returns an error text, or std::nullopt on success.
  virtual std::optional<std::string> open_uri(const std::string& uri,
                                              const std::optional<std::string>& with) = 0;
  // Shows the file or folder at the absolute `path` selected in the file manager. Returns an
  // error text, or std::nullopt on success.
  virtual std::optional<std::string> reveal(const std::string& path) = 0;
};

// "Not allowed to open url " + url
std::string url_not_allowed_text(const std::string& url);

class OpenerService : public ipc::Service {
 public:
  // `scope` is the opener URL scope of the access policy (its service_scopes entry "opener").
  // `style`: the system whose paths reveal_item_in_dir reads, normally this one.
  OpenerService(ipc::UrlScope scope, std::unique_ptr<DesktopLauncher> launcher,
                base::PathStyle style = base::system_path_style());

  const std::string& name() const override { return name_; }

  // Runs on worker() in the program; the launcher is only ever called from there.
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;

  // Launching a program or asking the file manager over D-Bus may block.
  base::SerialExecutor* worker() override { return &worker_; }

 private:
  const std::string name_ = "opener";
  const ipc::UrlScope scope_;
  std::unique_ptr<DesktopLauncher> launcher_;
  const base::PathStyle style_;
  // Declared last: ended first, while the launcher still exists.
  base::SerialExecutor worker_{"svc-opener"};
};

}  // namespace veloria::services
