#include "rules/cache_lifetime.h"

#include <cctype>

namespace veloria::rules {
namespace {

bool starts_with_lowercase(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool names_its_own_lifetime(std::string_view cache_control, bool has_expires) {
  if (has_expires) return true;
  // Directives are separated by commas; a quoted value holds none that matter here.
  while (!cache_control.empty()) {
    const std::size_t comma = cache_control.find(',');
    const std::string_view directive = trimmed(cache_control.substr(0, comma));
    if (starts_with_lowercase(directive, "max-age")) {
      const std::string_view rest = trimmed(directive.substr(7));
      if (!rest.empty() && rest.front() == '=') return true;
    }
    if (comma == std::string_view::npos) break;
    cache_control.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace veloria::rules
