/*
 * Measures how many leading bytes of a text are well-formed UTF-8, stopping at the start of the
 * first bad or cut-off sequence; the result equals the text's size when all is valid.
 */
#include "base/utf8_validation.h"

#include <cstdint>

namespace veloria::base {

std::size_t valid_utf8_prefix(std::string_view text) {
  // Unsigned, since a negative char would pass the ASCII test below.
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const auto continuation = [&](std::size_t i) {
    return i < text.size() && (byte(i) & 0xC0) == 0x80;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint8_t lead = byte(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;  // the smallest code point of this length: below it is overlong
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
      least = 0x10000;
    } else {
      return i;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (!continuation(i + k)) return i;
      // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses C0 80 (0, below 0x80), ED A0 80 (surrogate 0xD800) and F4 90 80 80 (0x110000).
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
    i += length;
  }
  return i;
}

}  // namespace veloria::base
