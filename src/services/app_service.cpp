/*
 * Answers five fixed questions about the program with strings from the identity moved in at
 * construction. Commands are matched exactly; any other gives std::nullopt. The arguments are
 * never read, so superfluous ones cause no error.
 */
#include "services/app_service.h"

#include <utility>

namespace veloria::services {

AppService::AppService(AppIdentity identity) : identity_(std::move(identity)) {}

std::optional<ipc::CommandResult> AppService::handle(const std::string& command,
                                                     const ipc::CommandArgs& /*args*/) {
  using ipc::CommandResult;
  if (command == "bundle_type") return CommandResult::Ok(identity_.bundle_type);
  if (command == "identifier") return CommandResult::Ok(identity_.identifier);
  if (command == "name") return CommandResult::Ok(identity_.product_name);
  if (command == "version") return CommandResult::Ok(identity_.version);
  if (command == "shell_version") return CommandResult::Ok(identity_.shell_version);
  return std::nullopt;
}

}  // namespace veloria::services
