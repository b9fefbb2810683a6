/*
 * Binary search by key: the lower bound is the first key not below the wanted one, so equality
 * must still be checked.
 */
#include "assets/asset_table.h"

#include <algorithm>

namespace veloria::assets {

const AssetEntry* AssetTable::find(std::string_view key) const {
  const AssetEntry* it =
      std::lower_bound(begin(), end(), key,
                       [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (it == end() || it->key != key) return nullptr;
  return it;
}

}  // namespace veloria::assets
