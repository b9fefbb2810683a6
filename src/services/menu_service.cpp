/*
 * Gives UnavailableService the name "menu" and the commands it is to answer.
 */
#include "services/menu_service.h"

#include <utility>

namespace veloria::services {

MenuService::MenuService(std::vector<std::string> commands)
    : UnavailableService("menu", std::move(commands)) {}

}  // namespace veloria::services
