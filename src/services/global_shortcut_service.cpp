/*
 * Hands the name "global-shortcut" and the allowed commands to UnavailableService, which answers
 * them all.
 */
#include "services/global_shortcut_service.h"

#include <utility>

namespace veloria::services {

GlobalShortcutService::GlobalShortcutService(std::vector<std::string> allowed_commands)
    : UnavailableService("global-shortcut", std::move(allowed_commands)) {}

}  // namespace veloria::services
