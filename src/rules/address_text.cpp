#include "rules/address_text.h"

#include <cstddef>

namespace veloria::rules {
namespace {

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_scheme_char(char c) {
  return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where the authority ("user:password@host:port") begins.
std::size_t authority_start(const std::string& address) {
  // Browsers drop leading spaces and control characters before they read the scheme.
  std::size_t start = 0;
  while (start < address.size() && static_cast<unsigned char>(address[start]) <= 0x20) ++start;
  std::size_t end = start;
  if (end < address.size() && is_letter(address[end])) {
    while (end < address.size() && is_scheme_char(address[end])) ++end;
    if (address.compare(end, 3, "://") == 0) return end + 3;
  }
  if (address.compare(start, 2, "//") == 0) return start + 2;
  return start;
}

}  // namespace

std::string address_for_display(const std::string& address) {
  const std::size_t start = authority_start(address);
  std::size_t end = address.find_first_of("/?#", start);
  if (end == std::string::npos) end = address.size();
  const std::size_t at = address.substr(start, end - start).rfind('@');
  if (at == std::string::npos) return address;
  const std::size_t user_end = start + at;
  const std::size_t colon = address.find(':', start);
  // No password, or an empty one: nothing to hide.
  if (colon >= user_end || colon + 1 == user_end) return address;
  return address.substr(0, colon + 1) + "***" + address.substr(user_end);
}

}  // namespace veloria::rules
