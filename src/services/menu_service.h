// "menu": menus and menu items. The program shows no menu, so every command is answered with
// "menu.COMMAND is not available in this program".
#pragma once

#include "services/unavailable_service.h"

namespace veloria::services {

class MenuService : public UnavailableService {
 public:
  MenuService();
};

}  // namespace veloria::services
