// The asset table of the built page, generated from the page folder when the program is built.
#pragma once

#include "assets/asset_table.h"

namespace veloria::assets {

// The page's files, sorted by key. Static, read-only data that lives for the whole run; it is
// constant-initialised, so any thread may use it at any time, also before main().
const AssetTable& page_assets();

}  // namespace veloria::assets
