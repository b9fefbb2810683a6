// A script the shell injects into a window's top-level page, before the page's own scripts, in
// the page's own world; and the one such script the shell brings along.
#pragma once

namespace veloria::shell {

struct PageScript {
  const char* source;
};

// The link-click script: hands links that would open a new window to the opener service.
PageScript link_click_script();

}  // namespace veloria::shell
