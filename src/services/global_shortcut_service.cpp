#include "services/global_shortcut_service.h"

namespace veloria::services {

GlobalShortcutService::GlobalShortcutService()
    : UnavailableService("global-shortcut", {"is_registered", "register", "register_all",
                                             "unregister", "unregister_all"}) {}

}  // namespace veloria::services
