// Where the engine finds the site's request rules (site/web_process/site_requests.cpp), a module
// it loads into each web content process: beside the program, in
// ../lib/veloria-display/web-extensions (so in the build folder and in an installed or unpacked
// package alike), else in the build folder it was made in. Without the module the site's
// subresources follow the engine's cache alone, and the program says so once.
// UI thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace veloria::shell {

void load_site_request_rules(WebKitWebContext* context);

}  // namespace veloria::shell
