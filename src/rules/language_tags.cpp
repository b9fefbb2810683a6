#include "rules/language_tags.h"

#include <algorithm>
#include <cstddef>

namespace veloria::rules {
namespace {

constexpr const char* kFallbackTag = "en-US";

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool all_of(std::string_view text, bool (*test)(char)) {
  return std::all_of(text.begin(), text.end(), test);
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view value_of(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// "C", "POSIX", "C.UTF-8", "C.utf8", "POSIX@x": the locale without a language.
bool is_c_locale(std::string_view name) {
  const std::string_view base = name.substr(0, name.find_first_of(".@"));
  return base == "C" || base == "POSIX";
}

void add_once(std::vector<std::string>& tags, std::string tag) {
  if (tag.empty() || std::find(tags.begin(), tags.end(), tag) != tags.end()) return;
  tags.push_back(std::move(tag));
}

}  // namespace

std::string language_tag(std::string_view locale_name) {
  const std::string_view name = locale_name.substr(0, locale_name.find_first_of(".@"));
  const std::size_t separator = name.find('_');
  const std::string_view language = name.substr(0, separator);
  const std::string_view region =
      separator == std::string_view::npos ? std::string_view() : name.substr(separator + 1);
  if (language.size() < 2 || language.size() > 3 || !all_of(language, is_letter)) return {};
  const bool has_region = separator != std::string_view::npos;
  if (has_region && !((region.size() == 2 && all_of(region, is_letter)) ||
                      (region.size() == 3 && all_of(region, is_digit)))) {
    return {};
  }
  std::string tag;
  for (const char c : language) tag += lower(c);
  if (has_region) {
    tag += '-';
    for (const char c : region) tag += upper(c);
  }
  return tag;
}

std::vector<std::string> preferred_language_tags(const EnvironmentLookup& lookup) {
  std::string_view locale = "C";
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string_view value = value_of(lookup, name);
    if (!value.empty()) {
      locale = value;
      break;
    }
  }
  std::vector<std::string> tags;
  if (!is_c_locale(locale)) {
    std::string_view list = value_of(lookup, "LANGUAGE");
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      add_once(tags, language_tag(list.substr(0, colon)));
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    if (tags.empty()) add_once(tags, language_tag(locale));
  }
  if (tags.empty()) tags.emplace_back(kFallbackTag);
  return tags;
}

}  // namespace veloria::rules
