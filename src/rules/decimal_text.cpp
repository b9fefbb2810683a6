#include "rules/decimal_text.h"

#include <algorithm>
#include <charconv>

namespace veloria::rules {

std::string decimal_text(double value, int digits) {
  // The longest is the largest double: 309 digits, its sign, the point and 20 digits.
  char text[340];
  const std::to_chars_result end = std::to_chars(
      text, text + sizeof text, value, std::chars_format::fixed, std::clamp(digits, 0, 20));
  return std::string(text, end.ptr);
}

}  // namespace veloria::rules
