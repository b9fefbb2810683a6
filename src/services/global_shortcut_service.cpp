#include "services/global_shortcut_service.h"

#include "ipc/access_policy.h"

namespace veloria::services {
namespace {

// The service also knows the commands that register or drop every shortcut at once; the access
// policy refuses them before they get here.
std::vector<std::string> shortcut_commands() {
  std::vector<std::string> commands =
      ipc::allowed_commands_of(ipc::program_policy(), "global-shortcut");
  commands.push_back("register_all");
  commands.push_back("unregister_all");
  return commands;
}

}  // namespace

GlobalShortcutService::GlobalShortcutService()
    : UnavailableService("global-shortcut", shortcut_commands()) {}

}  // namespace veloria::services
