// What every web view of the window keeps to, the page's and the site's alike: no context menu
// (it offers reloading, inspecting, saving), no drops (a link or file dropped on the window
// would take the view's place) and, where asked, the zoom held at 1. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace veloria::shell {

void apply_view_rules(WebKitWebView* view, bool keep_zoom);

}  // namespace veloria::shell
