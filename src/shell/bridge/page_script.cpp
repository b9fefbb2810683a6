/*
 * Wraps a script text defined elsewhere in a PageScript that borrows it.
 */
#include "shell/bridge/page_script.h"

namespace veloria::shell {

extern const char kLinkClickScript[];

PageScript link_click_script() {
  return PageScript{kLinkClickScript};
}

}  // namespace veloria::shell
