// Serves the program's own origin (assets/own_origin.h) from the asset table.
#pragma once

#include <webkit2/webkit2.h>

namespace veloria::assets {
class AssetTable;
}

namespace veloria::shell {

// Registers the scheme on `context` and marks it display-isolated, so that remote pages can
// neither embed nor navigate to it. `table` must outlive the context. UI thread.
void register_own_origin(WebKitWebContext* context, const assets::AssetTable& table);

// True when `view` shows one of the program's own pages (assets::is_own_page). UI thread.
bool shows_own_page(WebKitWebView* view);

}  // namespace veloria::shell
