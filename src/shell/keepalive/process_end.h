// How the end of a web content process is told on standard error, the page's and the site's
// alike.
#pragma once

#include <webkit2/webkit2.h>

namespace veloria::shell {

// How a web content process ended, as said after "the web content process": "crashed",
// "exceeded its memory limit", "was ended by the program".
const char* termination_reason_text(WebKitWebProcessTerminationReason reason);

}  // namespace veloria::shell
