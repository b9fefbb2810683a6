#include "base/utf8_validation.h"

#include <gtest/gtest.h>

#include <string>

namespace veloria::base {
namespace {

struct Case {
  std::string text;
  std::size_t valid;
};

// The answers are GLib's g_utf8_validate_len's, but for the NUL byte, which GLib stops at.
TEST(ValidUtf8Prefix, CountsAsGlibDid) {
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {std::string("a\0b", 3), 3},
      {"\xC3\xA9", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80x", 5},
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF, the last code point
      {"\xEF\xBF\xBE", 3},      // noncharacters are characters
      {"\xEF\xBF\xBF", 3},
      {"\xED\x9F\xBF", 3},  // U+D7FF, just below the surrogates
      // Incomplete sequences.
      {"\xC3", 0},
      {"a\xC3", 1},
      {"\xE2\x82", 0},
      {"\xE2\x82Z", 0},
      // Overlong forms.
      {"\xC0\x80", 0},
      {"\xC1\xBF", 0},
      {"\xE0\x80\x80", 0},
      {"\xE0\x9F\xBF", 0},
      {"\xF0\x8F\xBF\xBF", 0},
      // Surrogates, code points above U+10FFFF, five-byte forms.
      {"\xED\xA0\x80", 0},
      {"\xF4\x90\x80\x80", 0},
      {"\xF8\x88\x80\x80\x80", 0},
      // Bytes that start nothing.
      {"\x80", 0},
      {"ab\xFF", 2},
      {"ok\xFEok", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valid_utf8_prefix(c.text), c.valid) << "case with " << c.text.size() << " bytes";
  }
}

}  // namespace
}  // namespace veloria::base
