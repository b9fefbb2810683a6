// A script for the top frame of a view that runs only while the frame shows one of the program's
// own pages: the allow list keeps it out of the remote pages the top frame may be sent to.
// UI thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace veloria::shell {

// A new script that runs `source` at the start of each own page, in the script world `world`
// (the page's own world when null). The caller owns the returned reference.
WebKitUserScript* own_page_script(const char* source, const char* world = nullptr);

}  // namespace veloria::shell
