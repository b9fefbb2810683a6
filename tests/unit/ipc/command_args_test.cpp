// The argument readers and the exact rejection texts the page sees for missing, mistyped and
// bytes arguments.
#include "ipc/command_args.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace veloria::ipc {
namespace {

// Runs one reader and gives its error text, or "" when it read a value.
using Reader = std::function<std::string(const CommandArgs&)>;

// Every reader returns an ArgResult of a different type, so this template reduces them all to a
// string that fits the single Reader signature. The text is asked for only when the result holds
// no value.
template <typename T>
std::string error_of(const ArgResult<T>& result) {
  return result ? std::string() : result.error();
}

// Each reader below fixes its key and command name, and both appear in the error text. A row that
// uses kString must therefore put its value under "name" and expect "greet" in the message.
const Reader kString = [](const CommandArgs& a) {
  return error_of(require_string(a, "name", "greet"));
};
const Reader kBool = [](const CommandArgs& a) {
  return error_of(require_bool(a, "value", "set_fullscreen"));
};
const Reader kU32 = [](const CommandArgs& a) { return error_of(require_u32(a, "rid", "save")); };
const Reader kF64 = [](const CommandArgs& a) {
  return error_of(require_f64(a, "x", "monitor_from_point"));
};
const Reader kValue = [](const CommandArgs& a) {
  return error_of(require_value(a, "value", "set"));
};
const Reader kObject = [](const CommandArgs& a) {
  return error_of(require_object(a, "options", "load"));
};
const Reader kArray = [](const CommandArgs& a) {
  return error_of(require_array(a, "paths", "join"));
};
// The optional readers give "" both when they find a value and when the key is absent or null.
// This form only shows that nothing was rejected; ReadersGiveTheValues looks at the optional
// itself.
const Reader kOptString = [](const CommandArgs& a) {
  return error_of(optional_string(a, "ext", "basename"));
};
const Reader kOptObject = [](const CommandArgs& a) {
  return error_of(optional_object(a, "options", "load"));
};

// One row of the table: `args` is the whole argument value of the call, not just the member under
// test, so a row can also leave the key out or pass something that is not an object.
struct ArgCase {
  const char* what;
  Reader reader;
  Json args;
  std::string expected_error;  // "" when the read succeeds
};

// Leaves `raw_bytes` and `bytes` at their defaults, so the readers look at `value`. The bytes test
// sets those fields by hand instead.
CommandArgs json_args(Json value) {
  CommandArgs args;
  args.value = std::move(value);
  return args;
}

TEST(CommandArgs, ErrorTexts) {
  // Most string and u32 rows share these two prefixes, which leaves only the differing part of the
  // message in the row. The other rows spell out the full text.
  const std::string greet = "invalid args `name` for command `greet`: ";
  const std::string rid = "invalid args `rid` for command `save`: ";
  // A braced pair such as {{"name", 5}} becomes an object with one key, while arrays and empty
  // objects have to be asked for by name. The u32 rows separate two kinds of failure: an integer
  // outside 0 to 4294967295 is an "invalid value", so 4294967296 and -1 are reported that way,
  // while 2.5 and "7" are an "invalid type". 3000000000 does not fit a signed 32-bit integer but
  // must be read, and 5000000000 is stored signed to show that the range check does not depend on
  // how the number is held.
  const ArgCase cases[] = {
      {"string present", kString, {{"name", "Ana"}}, ""},
      {"empty string", kString, {{"name", ""}}, ""},
      {"no arguments", kString, Json::object(), greet + "command greet missing required key name"},
      {"arguments not an object", kString, Json::array(),
       greet + "command greet missing required key name"},
      {"other key only",
       kString,
       {{"Name", "Ana"}},
       greet + "command greet missing required key name"},
      {"integer", kString, {{"name", 5}}, greet + "invalid type: integer `5`, expected a string"},
      {"negative integer",
       kString,
       {{"name", -3}},
       greet + "invalid type: integer `-3`, expected a string"},
      {"float",
       kString,
       {{"name", 1.5}},
       greet + "invalid type: floating point `1.5`, expected a string"},
      {"boolean",
       kString,
       {{"name", true}},
       greet + "invalid type: boolean `true`, expected a string"},
      {"null", kString, {{"name", nullptr}}, greet + "invalid type: null, expected a string"},
      {"object",
       kString,
       {{"name", Json::object()}},
       greet + "invalid type: map, expected a string"},
      {"array",
       kString,
       {{"name", Json::array({1})}},
       greet + "invalid type: sequence, expected a string"},

      {"bool present", kBool, {{"value", false}}, ""},
      {"bool as string",
       kBool,
       {{"value", "true"}},
       "invalid args `value` for command `set_fullscreen`: invalid type: string \"true\", "
       "expected a boolean"},
      {"bool as integer",
       kBool,
       {{"value", 1}},
       "invalid args `value` for command `set_fullscreen`: invalid type: integer `1`, expected a "
       "boolean"},

      {"u32 zero", kU32, {{"rid", 0}}, ""},
      {"u32 as parsed from the page's JSON", kU32, Json::parse(R"({"rid": 3000000000})"), ""},
      {"u32 too large, held signed",
       kU32,
       {{"rid", std::int64_t{5000000000}}},
       rid + "invalid value: integer `5000000000`, expected u32"},
      {"u32 largest", kU32, {{"rid", 4294967295u}}, ""},
      {"u32 too large",
       kU32,
       {{"rid", 4294967296u}},
       rid + "invalid value: integer `4294967296`, expected u32"},
      {"u32 negative", kU32, {{"rid", -1}}, rid + "invalid value: integer `-1`, expected u32"},
      {"u32 float", kU32, {{"rid", 2.5}}, rid + "invalid type: floating point `2.5`, expected u32"},
      {"u32 string", kU32, {{"rid", "7"}}, rid + "invalid type: string \"7\", expected u32"},
      {"u32 missing", kU32, Json::object(), rid + "command save missing required key rid"},

      {"f64 integer", kF64, {{"x", 3}}, ""},
      {"f64 string",
       kF64,
       {{"x", "3"}},
       "invalid args `x` for command `monitor_from_point`: invalid type: string \"3\", expected "
       "f64"},

      {"any value, null", kValue, {{"value", nullptr}}, ""},
      {"any value missing", kValue, Json::object(),
       "invalid args `value` for command `set`: command set missing required key value"},

      {"object present", kObject, {{"options", {{"autoSave", false}}}}, ""},
      {"object as array",
       kObject,
       {{"options", Json::array()}},
       "invalid args `options` for command `load`: invalid type: sequence, expected a map"},
      {"array present", kArray, {{"paths", Json::array()}}, ""},
      {"array as string",
       kArray,
       {{"paths", "a/b"}},
       "invalid args `paths` for command `join`: invalid type: string \"a/b\", expected a "
       "sequence"},

      {"optional string absent", kOptString, Json::object(), ""},
      {"optional string null", kOptString, {{"ext", nullptr}}, ""},
      {"optional string number",
       kOptString,
       {{"ext", 1}},
       "invalid args `ext` for command `basename`: invalid type: integer `1`, expected a string"},
      {"optional object absent", kOptObject, Json::object(), ""},
      {"optional object string",
       kOptObject,
       {{"options", "x"}},
       "invalid args `options` for command `load`: invalid type: string \"x\", expected a map"},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and `what` tells which row failed,
  // since many rows share a reader and most of their text.
  for (const auto& c : cases) {
    EXPECT_EQ(c.reader(json_args(c.args)), c.expected_error) << c.what;
  }
}

// A bytes call has its own message, distinct from the one for a missing key, so the page can tell
// a wrong kind of payload from a forgotten argument.
TEST(CommandArgs, BytesPayloadIsRejectedByEveryRequiredReader) {
  CommandArgs bytes;
  bytes.raw_bytes = true;
  bytes.bytes = std::string("\x01\x02\x03", 3);
  // This value would satisfy kString. A reader that looked here before checking `raw_bytes` would
  // return "" and fail the first expectation below.
  bytes.value = Json{{"name", "Ana"}};  // ignored: the call carried bytes

  // The complete wording is checked for two readers, which shows that both the command and the key
  // are filled in. The loop after them checks only the fixed part of the sentence for the others.
  EXPECT_EQ(kString(bytes),
            "invalid args `name` for command `greet`: command greet expected a value for key name "
            "but the IPC call used a bytes payload");
  EXPECT_EQ(kU32(bytes),
            "invalid args `rid` for command `save`: command save expected a value for key rid but "
            "the IPC call used a bytes payload");
  for (const Reader& reader : {kBool, kF64, kValue, kObject, kArray}) {
    EXPECT_NE(reader(bytes).find("but the IPC call used a bytes payload"), std::string::npos);
  }
  // Optional members are simply absent from a bytes call.
  EXPECT_EQ(kOptString(bytes), "");
  EXPECT_EQ(kOptObject(bytes), "");
}

// The table above compares errors only, so this test checks that a successful read hands back the
// right value. The name contains characters outside ASCII, which must come through unchanged.
TEST(CommandArgs, ReadersGiveTheValues) {
  const CommandArgs args = json_args({{"name", "Zoë ✓"},
                                      {"rid", 42},
                                      {"value", true},
                                      {"x", -1.25},
                                      {"ext", ".txt"},
                                      {"options", {{"autoSave", false}}}});
  EXPECT_EQ(*require_string(args, "name", "greet"), "Zoë ✓");
  EXPECT_EQ(*require_u32(args, "rid", "save"), 42u);
  EXPECT_TRUE(*require_bool(args, "value", "set_fullscreen"));
  EXPECT_DOUBLE_EQ(*require_f64(args, "x", "monitor_from_point"), -1.25);
  // An optional reader has two layers: the outer result says whether the argument was acceptable,
  // the inner optional whether it was there. The first * opens the result, the second the
  // optional.
  EXPECT_EQ(**optional_string(args, "ext", "basename"), ".txt");
  // The parentheses around the Json value are needed because the preprocessor does not treat
  // braces as grouping. Without them the comma would split it into two macro arguments.
  EXPECT_EQ(**optional_object(args, "options", "load"), (Json{{"autoSave", false}}));
  // A missing key is a successful read of an empty optional, so the arrow goes through the result
  // and has_value() is asked of the optional.
  EXPECT_FALSE(optional_string(args, "missing", "basename")->has_value());
}

// as_result() is how a handler passes a failed read on as its own answer; the fake handlers in the
// dispatcher test return it directly.
TEST(CommandArgs, AsResultCarriesTheText) {
  const auto missing = require_string(json_args(Json::object()), "name", "greet");
  // Stops the test here if the read succeeded, because the lines below are about a result that
  // holds an error.
  ASSERT_FALSE(missing);
  const CommandResult result = missing.as_result();
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error(), missing.error());
  // A failed result still has a readable value, and it is null.
  EXPECT_TRUE(result.value().is_null());
}

}  // namespace
}  // namespace veloria::ipc
