// "menu": menus and menu items. The program shows no menu, so every command is answered with
// "menu.COMMAND is not available in this program".
#pragma once

#include "services/unavailable_service.h"

namespace veloria::services {

class MenuService : public UnavailableService {
 public:
  // `commands`: the menu commands the access policy allows.
  explicit MenuService(std::vector<std::string> commands);
};

}  // namespace veloria::services
