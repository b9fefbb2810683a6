// "app": what the program says about itself.
//
//   bundle_type    -> the kind of package the program was shipped in (AppIdentity::bundle_type)
//   identifier     -> "de.quendrel.veloria-display"
//   name           -> "Veloria - Display"
//   version        -> "0.3.0"
//   shell_version  -> the window-and-webview layer's own version (AppIdentity::shell_version)
//
// Every answer is a JSON string; no command takes arguments.
#pragma once

#include "ipc/service.h"

#include <string>

namespace veloria::services {

struct AppIdentity {
  std::string product_name;  // "Veloria - Display"
  std::string version;       // "0.3.0"
  std::string identifier;    // "de.quendrel.veloria-display"
  // The Linux build is shipped as a Debian package, so "deb" unless the build says otherwise.
  std::string bundle_type = "deb";
  // Filled in by the shell, which alone knows the engine, for example "WebKitGTK 2.50.6".
  std::string shell_version;
};

class AppService : public ipc::Service {
 public:
  explicit AppService(AppIdentity identity);

  const std::string& name() const override { return name_; }

  // Answers from the identity given at construction; std::nullopt for any other command. The
  // identity is immutable, so any thread may call.
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;

 private:
  const std::string name_ = "app";
  const AppIdentity identity_;
};

}  // namespace veloria::services
