// The languages offered to sites come from the locale and are always valid language tags.
#include "rules/language_tags.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace veloria::rules {
namespace {

TEST(LanguageTag, MakesLocaleNamesTagsOrNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"de_DE.UTF-8", "de-DE"},
      {"pt_BR", "pt-BR"},
      {"sr_RS@latin", "sr-RS"},
      {"en_US.ISO-8859-1@euro", "en-US"},
      {"en", "en"},
      {"fil_PH.UTF-8", "fil-PH"},
      {"es_419.UTF-8", "es-419"},
      {"DE_de", "de-DE"},
      {"de@euro", "de"},
      // No language, or not a plausible one.
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"C.utf8", ""},
      {"", ""},
      {".UTF-8", ""},
      {"e", ""},
      {"english", ""},
      {"de_", ""},
      {"de_D", ""},
      {"de_DEU", ""},
      {"de_41", ""},
      {"de_4190", ""},
      {"zh_Hant_TW", ""},
      {"de-DE", ""},
      {"d1_DE", ""},
      {"de_DE;x", ""},
  };
  for (const auto& [name, tag] : cases) EXPECT_EQ(language_tag(name), tag) << name;
}

struct Case {
  std::map<std::string, std::string> environment;
  std::vector<std::string> tags;
};

TEST(PreferredLanguageTags, FollowTheLocaleAndFallBackToEnUs) {
  using Tags = std::vector<std::string>;
  const Case cases[] = {
      // Nothing set, or nothing with a language.
      {{}, Tags{"en-US"}},
      {{{"LANG", ""}, {"LC_ALL", ""}, {"LANGUAGE", ""}}, Tags{"en-US"}},
      {{{"LANG", "C.UTF-8"}}, Tags{"en-US"}},
      {{{"LANG", "C"}}, Tags{"en-US"}},
      {{{"LANG", "POSIX"}}, Tags{"en-US"}},
      {{{"LANG", "klingon"}}, Tags{"en-US"}},
      // The first of LC_ALL, LC_MESSAGES, LANG that is set and not empty decides.
      {{{"LANG", "de_DE.UTF-8"}}, Tags{"de-DE"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, Tags{"fr-FR"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "it_IT"}}, Tags{"it-IT"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""}}, Tags{"de-DE"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C.UTF-8"}}, Tags{"en-US"}},
      {{{"LANG", "C.UTF-8"}, {"LC_MESSAGES", "pt_BR"}}, Tags{"pt-BR"}},
      // Other categories say nothing about the language.
      {{{"LANG", "C.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}}, Tags{"en-US"}},
      // LANGUAGE, in order, bad entries skipped, each tag once, ahead of the locale.
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de_AT:de:en"}}, Tags{"de-AT", "de", "en"}},
      {{{"LANG", "sr_RS@latin"}, {"LANGUAGE", "sr@latin:C:english::sr"}}, Tags{"sr"}},
      {{{"LANG", "de_DE"}, {"LANGUAGE", "fr:fr_FR.UTF-8:fr_FR"}}, Tags{"fr", "fr-FR"}},
      {{{"LC_ALL", "nl_NL.UTF-8"}, {"LANGUAGE", ":nl_BE:"}}, Tags{"nl-BE"}},
      // A LANGUAGE of nothing plausible leaves the locale's tag.
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "C"}}, Tags{"de-DE"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "::"}}, Tags{"de-DE"}},
      // Under a C locale, or none, LANGUAGE does not count.
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de:fr"}}, Tags{"en-US"}},
      {{{"LANGUAGE", "de:fr"}}, Tags{"en-US"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "POSIX"}, {"LANGUAGE", "fr"}}, Tags{"en-US"}},
      // A locale that is not C but names no plausible language still lets LANGUAGE count.
      {{{"LANG", "klingon"}, {"LANGUAGE", "fr"}}, Tags{"fr"}},
  };
  for (const Case& c : cases) {
    const auto lookup = [&c](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    std::string shown;
    for (const auto& [name, value] : c.environment) shown += name + "=" + value + " ";
    EXPECT_EQ(preferred_language_tags(lookup), c.tags) << shown;
  }
}

}  // namespace
}  // namespace veloria::rules
