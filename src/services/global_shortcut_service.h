// "global-shortcut": system-wide keyboard shortcuts. The kiosk registers none and lets the page
// register none: a shortcut would reach the program while another window has the focus. Every
// command is answered with "global-shortcut.COMMAND is not available in this program".
#pragma once

#include "services/unavailable_service.h"

namespace veloria::services {

class GlobalShortcutService : public UnavailableService {
 public:
  // `allowed_commands`: the global-shortcut commands the access policy allows.
  explicit GlobalShortcutService(std::vector<std::string> allowed_commands);
};

}  // namespace veloria::services
