// A service whose commands exist in the access policy but that this program does not provide
// (images, menus, global shortcuts). Each of its commands is answered with an error naming it.
#pragma once

#include "ipc/service.h"

#include <set>
#include <string>
#include <vector>

namespace veloria::services {

// "SERVICE.COMMAND is not available in this program"
std::string unavailable_text(const std::string& service, const std::string& command);

class UnavailableService : public ipc::Service {
 public:
  // `commands` are the names the service answers (with the unavailable error); any other name is
  // not one of its commands.
  UnavailableService(std::string name, std::vector<std::string> commands);

  const std::string& name() const override { return name_; }

  // Returns the unavailable error for a known command and std::nullopt for any other name.
  // Touches no state; any thread.
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;

 private:
  std::string name_;
  std::set<std::string> commands_;
};

}  // namespace veloria::services
