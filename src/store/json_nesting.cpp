/*
 * Measures how deeply a JSON value nests by recursion, stopping at the first branch that is too
 * deep. Scalars use no level; each array or object uses one, even when empty.
 */
#include "store/settings_format.h"

namespace veloria::store {

bool nesting_exceeds(const Json& value, int levels) {
  if (!value.is_structured()) return false;
  // With `levels` 1, [1] passes, but [[1]] reaches its inner array with 0 left and exceeds.
  if (levels <= 0) return true;
  if (value.is_object()) {
    for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
      if (nesting_exceeds(member, levels - 1)) return true;
    }
  } else {
    for (const auto& item : value.get_ref<const Json::array_t&>()) {
      if (nesting_exceeds(item, levels - 1)) return true;
    }
  }
  return false;
}

}  // namespace veloria::store
