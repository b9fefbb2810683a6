#include "assets/site_address_refusal.h"

#include "assets/own_origin.h"

#include <cctype>

namespace veloria::assets {
namespace {

// The scheme of an address in lower case ("" when it has none): letters, digits, "+", "-" and "."
// up to the first ":", starting with a letter.
std::string scheme_of(const std::string& address) {
  const auto colon = address.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  std::string scheme = address.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return "";
  for (char& c : scheme) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return "";
    c = static_cast<char>(std::tolower(u));
  }
  return scheme;
}

}  // namespace

std::optional<std::string> site_address_refusal(const std::string& address) {
  const std::string scheme = scheme_of(address);
  if (scheme == "http" || scheme == "https") return std::nullopt;
  if (scheme == kScheme) return "own-origin";
  return "scheme";
}

}  // namespace veloria::assets
