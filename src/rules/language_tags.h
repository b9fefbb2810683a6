// The languages the web engine offers sites (navigator.language, navigator.languages, the
// Accept-Language header, the default of Intl), taken from the locale the program was started
// in. The engine's own choice passes the locale name through, and under C.UTF-8 a site sees "C",
// which is no language tag: Intl throws a RangeError on it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veloria::rules {

// Gives an environment variable's value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// A locale name ("de_DE.UTF-8", "sr_RS@latin", "pt_BR", "es_419", "en") as a BCP 47 tag
// ("de-DE", "sr-RS", "pt-BR", "es-419", "en"): without its codeset and modifier, a language of
// 2 or 3 letters in lower case, an optional region of 2 letters in upper case or of 3 digits.
// Anything else ("C", "POSIX", "C.UTF-8", "", "english", "zh_Hant_TW") gives an empty string.
std::string language_tag(std::string_view locale_name);

// The preferred language tags, best first; never empty, "en-US" when the locale names no
// language.
//
// The locale in effect for messages is the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty, and "C" when none is. LANGUAGE, a colon-separated list such as "de_AT:de:en", comes
// before it, as it does for the messages GNU gettext shows: each plausible entry in turn, the
// others skipped ("C" among them), each tag once. As in gettext, LANGUAGE counts only while the
// locale is not C or POSIX (with or without a codeset): a C locale is what a bare service or a
// container runs in, and there a stray LANGUAGE would not change the program's own messages
// either. A LANGUAGE without a plausible entry leaves the locale's tag.
std::vector<std::string> preferred_language_tags(const EnvironmentLookup& lookup);

}  // namespace veloria::rules
