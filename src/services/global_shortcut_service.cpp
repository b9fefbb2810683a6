#include "services/global_shortcut_service.h"

#include <utility>

namespace veloria::services {
namespace {

// The service also knows the commands that register or drop every shortcut at once; the access
// policy refuses them before they get here.
std::vector<std::string> shortcut_commands(std::vector<std::string> commands) {
  commands.push_back("register_all");
  commands.push_back("unregister_all");
  return commands;
}

}  // namespace

GlobalShortcutService::GlobalShortcutService(std::vector<std::string> allowed_commands)
    : UnavailableService("global-shortcut", shortcut_commands(std::move(allowed_commands))) {}

}  // namespace veloria::services
