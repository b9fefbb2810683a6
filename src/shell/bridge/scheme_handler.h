// Serves the program's own origin, veloria://localhost, from the asset table.
#pragma once

#include <webkit2/webkit2.h>

namespace veloria::assets {
class AssetTable;
}

namespace veloria::shell {

inline constexpr char kScheme[] = "veloria";
inline constexpr char kStartAddress[] = "veloria://localhost/";
inline constexpr char kOwnPagesPattern[] = "veloria://localhost/*";

// Registers the scheme on `context` and marks it display-isolated, so that remote pages can
// neither embed nor navigate to it. `table` must outlive the context. UI thread.
void register_own_origin(WebKitWebContext* context, const assets::AssetTable& table);

// True when `uri` is one of the program's own pages.
bool is_own_page(const char* uri);

}  // namespace veloria::shell
