// Reading bytes as UTF-8 with replacement characters.
#include "assets/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace veloria::assets {
namespace {

// A macro rather than a constant, so that it joins with neighbouring string literals: "a" FFFD "b"
// becomes one literal of five bytes.
#define FFFD "\xEF\xBF\xBD"

// A cut-off but so far valid sequence becomes one replacement: E2 82 gives one. Where the second
// byte already rules the sequence out, each byte counts alone: A0 may not follow ED, so ED A0 80
// gives three.
TEST(Utf8, EachMaximalInvalidSubpartBecomesOneReplacement) {
  struct Case {
    const char* name;
    // A std::string with an explicit length keeps the NUL case whole.
    std::string bytes;
    std::string text;
  } cases[] = {
      {"ascii", "index.html", "index.html"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"lone continuation",
       "a\x80"
       "b",
       "a" FFFD "b"},
      {"byte that starts nothing", "\xFF\xFE", FFFD FFFD},
      {"overlong slash", "\xC0\xAF", FFFD FFFD},
      {"overlong three bytes", "\xE0\x80\xAF", FFFD FFFD FFFD},
      {"surrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
      {"above U+10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
      {"incomplete three bytes at end", "a\xE2\x82", "a" FFFD},
      {"incomplete four bytes before ascii",
       "\xF0\x9F\x98"
       "a",
       FFFD "a"},
      {"incomplete then complete", "\xE2\x82\xC3\xA9", FFFD "\xC3\xA9"},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.bytes), c.text) << c.name;
  }
}

}  // namespace
}  // namespace veloria::assets
