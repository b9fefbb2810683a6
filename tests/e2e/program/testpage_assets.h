// The asset table of the tests' own page, generated from tests/e2e/testpage when the tests'
// program is built (named apart from the display page's page_assets()).
#pragma once

#include "assets/asset_table.h"

namespace veloria::assets {

// The test page's files, sorted by key; static, read-only data that lives for the whole run.
const AssetTable& testpage_assets();

}  // namespace veloria::assets
