/*
 * Answers a fixed set of command names with an error built from the service and command names, and
 * leaves other names unanswered.
 */
#include "services/unavailable_service.h"

#include <utility>

namespace veloria::services {

std::string unavailable_text(const std::string& service, const std::string& command) {
  return service + "." + command + " is not available in this program";
}

// Duplicate names collapse in the set; with an empty list, handle() returns nullopt for any
// command.
UnavailableService::UnavailableService(std::string name, std::vector<std::string> commands)
    : name_(std::move(name)), commands_(commands.begin(), commands.end()) {}

std::optional<ipc::CommandResult> UnavailableService::handle(const std::string& command,
                                                             const ipc::CommandArgs& /*args*/) {
  if (commands_.count(command) == 0) return std::nullopt;
  return ipc::CommandResult::Error(unavailable_text(name_, command));
}

}  // namespace veloria::services
