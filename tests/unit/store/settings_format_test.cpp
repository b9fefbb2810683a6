/*
 * Pins down the exact JSON text that encode_settings and encode_json write, and what
 * decode_settings accepts, how it types it and how it words a refusal. Many of the tests are
 * tables: a loop runs each row under SCOPED_TRACE, so a failure names its row and the remaining
 * rows still run unless an ASSERT stops the test. Writer and reader are also checked against each
 * other, because text that one produces and the other refuses would cost a whole settings file.
 * The two sides treat bad UTF-8 differently: the writer replaces it, the reader refuses it. Each
 * test builds its own data, so their order does not matter.
 */
#include "store/settings_format.h"

#include "store_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <vector>

namespace veloria::store {
namespace {

using testing::nested_text;

// Stands in for encode_settings where a refusal is not expected. A refusal is recorded as a
// failure but does not stop the test; the caller then gets an empty string, which matches none of
// the expected texts.
std::string encode(const Entries& entries) {
  std::optional<std::string> bytes = encode_settings(entries);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// One row of the exact-bytes table: the map to encode and the complete text expected for it, with
// line breaks and indentation included.
struct GoldenCase {
  const char* name;
  Entries entries;
  std::string bytes;
};

TEST(SettingsWriter, WritesTheExactBytes) {
  const std::vector<GoldenCase> cases = {
      {"empty map", {}, "{}"},
      {"one member", {{"power", true}}, "{\n  \"power\": true\n}"},
      {"integer and whole double",
       {{"int", 300000}, {"float", 300000.0}},
       "{\n  \"float\": 300000.0,\n  \"int\": 300000\n}"},
      {"scalars",
       {{"n", nullptr}, {"f", false}, {"s", ""}, {"neg", -5}},
       "{\n  \"f\": false,\n  \"n\": null,\n  \"neg\": -5,\n  \"s\": \"\"\n}"},
      {"escapes in keys and values",
       {{"k\"\\\x01", "\"\\\b\t\n\f\r\x01\x1f\x7f/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}},
       "{\n  \"k\\\"\\\\\\u0001\": "
       "\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\x7f/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"\n}"},
      {"nested arrays and objects",
       {{"a", Json::array(
                  {1, Json::array(), Json::object(), Json{{"b", Json::array({true, nullptr})}}})},
        {"c", Json{{"d", Json{{"e", "f"}}}}}},
       "{\n"
       "  \"a\": [\n"
       "    1,\n"
       "    [],\n"
       "    {},\n"
       "    {\n"
       "      \"b\": [\n"
       "        true,\n"
       "        null\n"
       "      ]\n"
       "    }\n"
       "  ],\n"
       "  \"c\": {\n"
       "    \"d\": {\n"
       "      \"e\": \"f\"\n"
       "    }\n"
       "  }\n"
       "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.entries), c.bytes);
  }
  // Counted by hand: 2 for the brace and line break, 2 spaces, 7 for the quoted key, 2 for the
  // colon and space, 4 for true, 2 for the line break and closing brace. That makes 19, with no
  // line break at the end.
  EXPECT_EQ(encode({{"power", true}}).size(), 19u);
}

// The member order is not part of the format: check the layout line by line and the members as
// a set.
TEST(SettingsWriter, WritesTheSettingsRecordOneMemberPerLine) {
  const Entries record = {{"url", "https://example.org/board?x=1&y=2"},
                          {"autostart", true},
                          {"intervalMin", "5"},
                          {"intervalTime", 300000},
                          {"power", true}};
  const std::string bytes = encode(record);

  // Five members plus the two brace lines make seven lines.
  std::vector<std::string> lines;
  std::stringstream in(bytes);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u) << bytes;
  EXPECT_EQ(lines.front(), "{");
  EXPECT_EQ(lines.back(), "}");
  // getline gives the same lines whether or not the text ends in a line break, so the missing
  // final line break has to be checked on the bytes themselves.
  EXPECT_EQ(bytes.back(), '}');
  EXPECT_EQ(bytes.find('\r'), std::string::npos);

  std::set<std::string> members;
  // The first and last lines are the braces, so members run from index 1 to 5 of the seven lines.
  // Index 5 is the last one, as 5 + 2 equals 7, and must have no comma. The comma is cut from the
  // others so that the set comparison does not depend on which member came last.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::string line = lines[i];
    const bool last = i + 2 == lines.size();
    ASSERT_EQ(line.back() == ',', !last) << line;
    if (!last) line.pop_back();
    members.insert(line);
  }
  const std::set<std::string> expected = {"  \"url\": \"https://example.org/board?x=1&y=2\"",
                                          "  \"autostart\": true", "  \"intervalMin\": \"5\"",
                                          "  \"intervalTime\": 300000", "  \"power\": true"};
  EXPECT_EQ(members, expected);
}

TEST(SettingsWriter, WritesNumbersInTheirShortestForm) {
  const double inf = std::numeric_limits<double>::infinity();
  // The rows sit on both sides of each switch in notation. Small values stay in plain decimals
  // down to 0.000001 and 0.0000017, and 1e-7 takes an exponent; large ones stay plain at 1e20 and
  // take an exponent from 1e21. The literal 9007199254740993.0 is 2^53 + 1, which no double can
  // hold, so it is already ...992 before it is written. JSON has no NaN or infinity, so these
  // become null.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json(300000), "300000"},
      {Json(-42), "-42"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Json(300000.0), "300000.0"},
      {Json(90000.0), "90000.0"},
      {Json(0.0), "0.0"},
      {Json(-0.0), "-0.0"},
      {Json(0.1), "0.1"},
      {Json(0.1 + 0.2), "0.30000000000000004"},
      {Json(1.5), "1.5"},
      {Json(-1234567.125), "-1234567.125"},
      {Json(0.000001), "0.000001"},
      {Json(1.5e-7), "1.5e-7"},
      {Json(-2.5e-10), "-2.5e-10"},
      {Json(1e20), "100000000000000000000.0"},
      {Json(1.2345678901234568e20), "123456789012345680000.0"},
      {Json(9007199254740993.0), "9007199254740992.0"},
      {Json(12345.678), "12345.678"},
      {Json(0.00001), "0.00001"},
      {Json(1.7e-6), "0.0000017"},
      {Json(1e-7), "1e-7"},
      {Json(1e21), "1e+21"},
      {Json(1.2345678901234568e21), "1.2345678901234568e+21"},
      {Json(1e300), "1e+300"},
      {Json(DBL_MAX), "1.7976931348623157e+308"},
      {Json(5e-324), "5e-324"},
      {Json(std::nan("")), "null"},
      {Json(inf), "null"},
      {Json(-inf), "null"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    // A refusal turns into "?", which no row expects, so it fails as a plain mismatch under the
    // row's trace instead of throwing.
    EXPECT_EQ(encode_json(value).value_or("?"), text);
  }
}

TEST(SettingsWriter, EveryFiniteDoubleReadsBackAsTheSameDouble) {
  std::mt19937_64 bits(20240611);  // fixed seed: the same values every run
  int checked = 0;
  while (checked < 20000) {
    // Random bit patterns, unlike random values from a range, reach all exponents, subnormal
    // numbers and both signs.
    const std::uint64_t pattern = bits();
    double value = 0;
    std::memcpy(&value, &pattern, sizeof value);
    // NaN and the infinities are written as null and cannot come back. They are skipped before the
    // count goes up, so 20000 finite values are really checked.
    if (!std::isfinite(value)) continue;
    ++checked;
    const std::string text = encode_json(Json(value)).value();
    // The reader takes nothing but an object at the top level, so the number is wrapped in one.
    const std::optional<Entries> back = decode_settings("{\"v\": " + text + "}");
    ASSERT_TRUE(back.has_value()) << text;
    const Json& read = back->at("v");
    ASSERT_TRUE(read.is_number_float()) << text;
    const double again = read.get<double>();
    // Comparing bytes rather than values also catches a lost sign on zero, since -0.0 == 0.0 is
    // true.
    ASSERT_EQ(std::memcmp(&again, &value, sizeof value), 0) << text;
  }
}

TEST(SettingsWriter, ReplacesInvalidUtf8SoTheFileStaysReadable) {
  // The literal is split because a hex escape takes in all hex digits that follow it: "\xFFb"
  // would be read as one escape, FFB. The bad bytes number one after a, two after b and three
  // after c, and the expected text has as many replacements in each place.
  const Json value = std::string(
      "a\xFF"
      "b\xC0\xAF"
      "c\xED\xA0\x80");
  const std::string text = encode_json(value).value();
  EXPECT_EQ(text,
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD"
            "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
  // The reader refuses ill-formed UTF-8, so one raw bad byte in one value would make the whole
  // file unreadable.
  EXPECT_TRUE(decode_settings("{\"v\": " + text + "}").has_value());
}

// Every byte that does not belong to a well-formed UTF-8 sequence becomes one U+FFFD; what follows
// it is read afresh. The edges of every lead byte's range are here.
TEST(SettingsWriter, ReplacesEachByteOutsideAWellFormedSequence) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // Rows come in pairs around a limit. E0 9F BF is overlong and replaced, while E0 A0 80 is U+0800
  // and kept; ED 9F BF is U+D7FF and kept, while ED A0 80 would be the surrogate U+D800. In E2 z
  // 82 AC the z breaks the sequence, so the two bytes after it are strays and are replaced one by
  // one. Rows holding a NUL pass their length, as the string would otherwise end at the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x80", r},
      {"\xBF", r},
      {"\xC0\x80", r + r},  // overlong forms
      {"\xC1\xBF", r + r},
      {"\xC2\x80", "\xC2\x80"},
      {"\xDF\xBF", "\xDF\xBF"},
      {"\xC2", r},
      {"\xC2z", r + "z"},
      {"\xE0\x9F\xBF", r + r + r},
      {"\xE0\xA0\x80", "\xE0\xA0\x80"},
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"\xED\xA0\x80", r + r + r},  // encoded surrogates
      {"\xED\xBF\xBF", r + r + r},
      {"\xEE\x80\x80", "\xEE\x80\x80"},
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},  // noncharacters stay
      {"\xEF\xB7\x90", "\xEF\xB7\x90"},
      {"\xE2\x82", r + r},
      {"\xE2\x82z", r + r + "z"},
      {"\xE2z\x82\xAC", r + "z" + r + r},
      {"\xF0\x8F\xBF\xBF", r + r + r + r},
      {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF5\x80\x80\x80", r + r + r + r},
      {"\xF0\x9F\x98", r + r + r},
      {"\xF8\x88\x80\x80\x80", r + r + r + r + r},
      {"\xFC\xFD\xFE\xFF", r + r + r + r},
      {"\xFF\xC3\xA9", r + "\xC3\xA9"},
      {std::string("a\0b", 3), "a\\u0000b"},  // a NUL byte is a character like any other
      {std::string("\xE2\0\x82\xAC", 4), r + "\\u0000" + r + r},
      {std::string("\xC3\xA9\0\xFF\0", 5), "\xC3\xA9\\u0000" + r + "\\u0000"},
  };
  for (const auto& [bytes, written] : cases) {
    // PrintToString shows unprintable bytes as escapes, which keeps the trace legible for rows
    // that are not valid text.
    SCOPED_TRACE(::testing::PrintToString(bytes));
    EXPECT_EQ(encode_json(Json(bytes)).value_or("?"), "\"" + written + "\"");
  }
}

// Each Unicode scalar value from U+0080 up is written as its own UTF-8 bytes; each encoded
// surrogate is three replaced bytes.
TEST(SettingsWriter, KeepsEveryScalarValueAndReplacesEverySurrogate) {
  // Encodes by hand, so the expected bytes do not come from the code under test. U+20AC gives E2
  // 82 AC: the top four bits go into the lead byte, then six bits into each following byte. It has
  // no one-byte form, so c must be 0x80 or more. Surrogates are encoded without complaint, which
  // the second loop below relies on.
  auto utf8 = [](char32_t c) {
    std::string s;
    if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (c & 0x3F));
    return s;
  };
  std::string all;
  // Joining all 1,111,936 values into one string needs a single encode call and also checks that
  // neighbouring sequences are not mixed up.
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c < 0xD800 || c > 0xDFFF) all += utf8(c);
  }
  const std::string expected = "\"" + all + "\"";
  const std::string written = encode_json(Json(all)).value_or("");
  // The form of mismatch with both end iterators stops at the shorter string, so a cut-off or
  // empty result is handled too. The strings run to over four million bytes, so a failure reports
  // the position of the first difference and not the strings.
  const auto first_difference =
      std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first -
      written.begin();
  EXPECT_TRUE(written == expected) << "first difference at byte " << first_difference;
  for (char32_t c = 0xD800; c <= 0xDFFF; ++c) {
    // The optional is compared directly: an empty one equals no string, so a refusal fails here as
    // well.
    ASSERT_EQ(encode_json(Json(utf8(c))), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"")
        << std::hex << c;
  }
}

// The writer refuses what the reader would refuse, rather than produce a file that loses every
// setting at the next start.
TEST(SettingsWriter, RefusesNestingTheReaderWouldRefuse) {
  // Builds arrays inside one another: nested(1) is [] and nested(3) is [[[]]].
  auto nested = [](int depth) {
    Json value = Json::array();
    for (int i = 1; i < depth; ++i) value = Json::array({value});
    return value;
  };
  // The settings object is itself one level, so a value inside it may use one level less than
  // kMaxNesting. Further down encode_json gets the value alone and the full limit applies.
  EXPECT_TRUE(encode_settings({{"a", nested(kMaxNesting - 1)}}).has_value());
  EXPECT_FALSE(encode_settings({{"a", nested(kMaxNesting)}}).has_value());
  EXPECT_TRUE(encode_json(nested(kMaxNesting)).has_value());
  EXPECT_FALSE(encode_json(nested(kMaxNesting + 1)).has_value());
}

struct ReadCase {
  const char* name;
  std::string text;
  Json entries;
};

TEST(SettingsReader, ReadsOneObject) {
  const std::vector<ReadCase> cases = {
      {"empty object", "{}", Json::object()},
      {"whitespace around every token", " \t\r\n{ \t\r\n\"a\" \t:\r\n1 ,\n\t\"b\" : [ ] } \n\t ",
       Json{{"a", 1}, {"b", Json::array()}}},
      {"repeated key keeps the last value", R"({"a": 1, "b": 2, "a": "last"})",
       Json{{"a", "last"}, {"b", 2}}},
      {"repeated key inside a nested object", R"({"o": {"x": 1, "x": [2]}})",
       Json{{"o", Json{{"x", Json::array({2})}}}}},
      {"escapes", R"({"\u00e9\ud83d\ude00": "\u0041\/\"\\\b\f\n\r\t"})",
       Json{{"\xC3\xA9\xF0\x9F\x98\x80", "A/\"\\\b\f\n\r\t"}}},
      {"raw UTF-8", "{\"\xC3\xA9\": \"\xE2\x82\xAC\xF0\x9F\x98\x80\"}",
       Json{{"\xC3\xA9", "\xE2\x82\xAC\xF0\x9F\x98\x80"}}},
      {"keys are exact", R"({"Power": 1, "power": 2, "power ": 3})",
       Json{{"Power", 1}, {"power", 2}, {"power ", 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Entries> read = decode_settings(c.text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(Json(*read), c.entries);
  }
}

TEST(SettingsReader, ReadsNumbersAsIntegersOnlyWithoutFractionOrExponentAndWhenTheyFit) {
  struct NumberCase {
    const char* text;
    Json::value_t type;
    const char* written;
  };
  // The rows lie on the edges of the 64-bit types. 18446744073709551615 is 2^64 - 1 and fits; one
  // more becomes a double and is written back with the shortest digits that identify it, filled up
  // with zeros. 3e5 is whole but has an exponent, so it is a double too. 1e-400 is too small for a
  // double and reads as 0.0, whereas the too large 1e400 is refused.
  const std::vector<NumberCase> cases = {
      {"300000", Json::value_t::number_unsigned, "300000"},
      {"-7", Json::value_t::number_integer, "-7"},
      {"18446744073709551615", Json::value_t::number_unsigned, "18446744073709551615"},
      {"18446744073709551616", Json::value_t::number_float, "18446744073709552000.0"},
      {"-9223372036854775808", Json::value_t::number_integer, "-9223372036854775808"},
      {"-9223372036854775809", Json::value_t::number_float, "-9223372036854776000.0"},
      {"300000.0", Json::value_t::number_float, "300000.0"},
      {"3e5", Json::value_t::number_float, "300000.0"},
      {"1E-2", Json::value_t::number_float, "0.01"},
      {"1e-400", Json::value_t::number_float, "0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Entries> read = decode_settings(std::string("{\"n\": ") + c.text + "}");
    ASSERT_TRUE(read.has_value());
    // The type is checked by itself because JSON values compare numbers by value, where 300000 and
    // 300000.0 are equal.
    EXPECT_EQ(read->at("n").type(), c.type);
    EXPECT_EQ(encode_json(read->at("n")).value_or("?"), c.written);
  }
}

TEST(SettingsReader, AcceptsExactlyTheDeepestNestingAllowed) {
  std::optional<Entries> read = decode_settings(nested_text(kMaxNesting));
  ASSERT_TRUE(read.has_value());
  // Together the two checks say that the value under "a" is exactly kMaxNesting - 1 levels deep;
  // the object around it is the remaining level.
  EXPECT_FALSE(nesting_exceeds(read->at("a"), kMaxNesting - 1));
  EXPECT_TRUE(nesting_exceeds(read->at("a"), kMaxNesting - 2));
  // What was read is written back and reads again.
  EXPECT_TRUE(decode_settings(encode(*read)).has_value());
  EXPECT_FALSE(decode_settings(nested_text(kMaxNesting + 1)).has_value());
}

TEST(SettingsReader, ARepeatedKeyIsWrittenBackOnce) {
  std::optional<Entries> read = decode_settings(R"({"power": false, "url": "a", "power": true})");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(encode(*read), "{\n  \"power\": true,\n  \"url\": \"a\"\n}");
}

struct RefusalCase {
  const char* name;
  std::string text;
  std::string problem;
};

// What the reader names when it refuses a file: where the parser stopped and why, in printable
// ASCII whatever the file held. The refusals themselves are tested with the store service.
TEST(SettingsReader, NamesWhatItRefuses) {
  // Lines and columns count from 1, and the column is that of the last character read: in the
  // missing comma row, 27 is the closing quote of "power", and for 1e400 it is the final zero.
  // Input that is cut off reports the column just past its end, 16 for 15 characters. The NUL row
  // gives its length, 11, because the literal would otherwise stop at the NUL.
  const std::vector<RefusalCase> cases = {
      {"empty file", "", "the file is empty"},
      {"trailing comma", "{\n  \"url\": \"x\",\n}",
       "line 3, column 1: unexpected '}'; expected string literal"},
      {"missing comma", "{\"intervalMin\": \"1\" \"power\": true}",
       "line 1, column 27: unexpected string literal; expected '}'"},
      {"cut off", "{\"power\": true,",
       "line 1, column 16: unexpected end of input; expected string literal"},
      {"text after the object", "{} x", "line 1, column 4: invalid literal; expected end of input"},
      {"invalid UTF-8", "{\"url\": \"\xFF\"}",
       "line 1, column 10: invalid string: ill-formed UTF-8 byte"},
      {"raw tab in a string", "{\"url\": \"a\tb\"}",
       "line 1, column 11: invalid string: control character U+0009 (HT) must be escaped to "
       "\\u0009 "
       "or \\t"},
      {"NUL byte", std::string("{\n\"a\": \"\0\"}", 11), "line 2, column 7: a NUL byte"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "it starts with a byte-order mark"},
      {"not an object", "[1]", "the top level is an array, not an object"},
      {"a number alone", "5000", "the top level is a number, not an object"},
      {"number out of range", "{\"intervalTime\": 1e400}",
       "line 1, column 22: number overflow parsing '1e400'"},
      {"too deep", nested_text(kMaxNesting + 1),
       "objects and arrays nested more than 127 levels deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset so that a refusal that leaves the message untouched shows up as "not set".
    std::string problem = "not set";
    EXPECT_FALSE(decode_settings(c.text, &problem).has_value());
    EXPECT_EQ(problem, c.problem);
  }
}

}  // namespace
}  // namespace veloria::store
