#include "services/menu_service.h"

#include "ipc/access_policy.h"

namespace veloria::services {

MenuService::MenuService()
    : UnavailableService("menu", ipc::allowed_commands_of(ipc::program_policy(), "menu")) {}

}  // namespace veloria::services
