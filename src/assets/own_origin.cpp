/*
 * Compares an address with the start address byte for byte, as a prefix.
 */
#include "assets/own_origin.h"

namespace veloria::assets {

bool is_own_page(std::string_view address) {
  return address.substr(0, std::string_view(kStartAddress).size()) == kStartAddress;
}

}  // namespace veloria::assets
