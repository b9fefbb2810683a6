// The bridge's messages: which posted messages are calls and what they carry, and the exact reply
// and event texts the page parses.
#include "ipc/bridge_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veloria::ipc {
namespace {

// `levels` arrays, one inside the other, as text and as a value.
std::string nested_text(int levels) {
  // Two runs of characters need no recursion, so even the 300000 levels used below cost nothing
  // but memory.
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}
// Starts from one empty array and wraps it levels - 1 times, so nested_value(3) is [[[]]], the
// value of nested_text(3). Json::array is spelt out so that a list with one element surely becomes
// an array around it.
Json nested_value(int levels) {
  Json value = Json::array();
  for (int i = 1; i < levels; ++i) value = Json::array({std::move(value)});
  return value;
}

struct MalformedCase {
  const char* what;
  // Empty optional for a posted message that is not a string at all, which differs from a string
  // that is empty.
  std::optional<std::string> message;
  Json id;  // the id the refusal carries
};

TEST(BridgeMessage, MalformedMessagesAreRefusedWithTheirIdWhenTheyHaveOne) {
  // An id survives if the text is a complete JSON object, even when cmd is missing or has the
  // wrong type. The enclosing object counts as a level: args of 512 arrays make 513 and are
  // refused, while 511 make 512 and are accepted in the next test. Beyond that depth a plain id
  // such as 7 or "a" is still returned, but an array id becomes null, and so does the id of a text
  // that is never closed.
  const std::vector<MalformedCase> cases = {
      {"not a string", std::nullopt, nullptr},
      {"empty text", "", nullptr},
      {"not JSON", "greet", nullptr},
      {"truncated object", R"({"id":1,"cmd":"greet")", nullptr},
      {"trailing comma", R"({"id":1,"cmd":"greet",})", nullptr},
      {"text after the object", R"({"id":1,"cmd":"greet"} x)", nullptr},
      {"invalid UTF-8 in a string", "{\"id\":1,\"cmd\":\"gr\xFF\"}", nullptr},
      {"JSON array", R"([{"id":1,"cmd":"greet"}])", nullptr},
      {"JSON string", R"("greet")", nullptr},
      {"JSON number", "42", nullptr},
      {"JSON null", "null", nullptr},
      {"empty object", "{}", nullptr},
      {"cmd missing", R"({"id":3,"args":{}})", 3},
      {"cmd spelt in capitals", R"({"id":4,"CMD":"greet"})", 4},
      {"cmd a number", R"({"id":"a","cmd":5})", "a"},
      {"cmd null", R"({"id":[1,2],"cmd":null})", Json::array({1, 2})},
      {"cmd an object", R"({"id":{"n":1},"cmd":{"name":"greet"}})", Json{{"n", 1}}},
      {"cmd a boolean without an id", R"({"cmd":true})", nullptr},
      {"cmd an array with a null id", R"({"id":null,"cmd":["greet"]})", nullptr},
      // Too deep to copy or write back safely: refused, with the id when it is a plain value.
      {"args one level too deep", R"({"id":7,"cmd":"greet","args":)" + nested_text(512) + "}", 7},
      {"args far too deep", R"({"cmd":"greet","id":"a","args":)" + nested_text(300000) + "}", "a"},
      {"too deep with an array id", R"({"id":[1],"cmd":"x","args":)" + nested_text(600) + "}",
       nullptr},
      {"too deep and never closed", R"({"id":3,"cmd":"x","args":)" + std::string(600, '['),
       nullptr},
      {"too deep at the top", nested_text(600), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The two branches call decode_call with different arguments, text or nullopt, and both give a
    // BridgeMessage.
    const BridgeMessage decoded =
        c.message ? decode_call(std::string_view(*c.message)) : decode_call(std::nullopt);
    const auto* malformed = std::get_if<MalformedCall>(&decoded);
    // get_if gives null if the message was decoded as a call, so the test must end here before the
    // pointer is used.
    ASSERT_NE(malformed, nullptr);
    EXPECT_EQ(malformed->id, c.id);
    // The id's own JSON is spliced into the expected text, so id 3 gives "id":3 and a refusal
    // without an id gives "id":null. The members stand in alphabetical order.
    EXPECT_EQ(encode_malformed(*malformed),
              R"({"error":"malformed command call","id":)" + c.id.dump() + R"(,"ok":false})");
  }
}

struct CallCase {
  const char* what;
  std::string message;
  Json id;
  std::string name;
  // Selects which of the two fields below is compared; the other one is only a filler in the
  // table.
  bool raw_bytes;
  Json args;          // when not raw bytes
  std::string bytes;  // when raw bytes
};

TEST(BridgeMessage, WellFormedCallsCarryIdNameAndArguments) {
  // A missing args becomes an empty object, while an explicit null stays null; a missing id and a
  // null id both become null. A bytes member that is a string takes precedence over args, even
  // when empty, but one of another type is passed over as if it were absent. The expected bytes
  // that begin with \x00 are built with a length of 4, because without it the string would end at
  // the first zero.
  const std::vector<CallCase> cases = {
      {"name only", R"({"cmd":"greet"})", nullptr, "greet", false, Json::object(), ""},
      {"id and args", R"({"id":7,"cmd":"plugin:store|get","args":{"rid":1,"key":"a"}})", 7,
       "plugin:store|get", false, Json{{"rid", 1}, {"key", "a"}}, ""},
      {"members in any order, space around tokens",
       " {\n\"args\" : [1, 2] ,\t\"cmd\" : \"x\" , \"id\" : \"call-1\" } ", "call-1", "x", false,
       Json::array({1, 2}), ""},
      {"id of any type", R"({"id":{"n":[1.5]},"cmd":"x"})", Json{{"n", Json::array({1.5})}}, "x",
       false, Json::object(), ""},
      {"explicit null id", R"({"id":null,"cmd":"x"})", nullptr, "x", false, Json::object(), ""},
      {"args null", R"({"cmd":"x","args":null})", nullptr, "x", false, nullptr, ""},
      {"args a number", R"({"cmd":"x","args":5})", nullptr, "x", false, 5, ""},
      {"empty name", R"({"id":1,"cmd":""})", 1, "", false, Json::object(), ""},
      {"unknown members ignored", R"({"cmd":"x","args":{},"extra":true})", nullptr, "x", false,
       Json::object(), ""},
      {"non-ASCII name", "{\"cmd\":\"gr\xC3\xBC\xC3\x9F\"}", nullptr, "gr\xC3\xBC\xC3\x9F", false,
       Json::object(), ""},
      {"bytes", R"({"id":2,"cmd":"x","bytes":"AAEC/w=="})", 2, "x", true, nullptr,
       std::string("\x00\x01\x02\xFF", 4)},
      {"bytes win over args", R"({"cmd":"x","args":{"a":1},"bytes":"aGVsbG8="})", nullptr, "x",
       true, nullptr, "hello"},
      {"empty bytes", R"({"cmd":"x","bytes":""})", nullptr, "x", true, nullptr, ""},
      {"one byte in the last group", R"({"cmd":"x","bytes":"YWJjZA=="})", nullptr, "x", true,
       nullptr, "abcd"},
      {"two bytes in the last group", R"({"cmd":"x","bytes":"YWJjZGU="})", nullptr, "x", true,
       nullptr, "abcde"},
      {"full last group", R"({"cmd":"x","bytes":"+/+/"})", nullptr, "x", true, nullptr,
       "\xFB\xFF\xBF"},
      // Read as GLib reads base64: line breaks skipped, an unpadded last group dropped.
      {"line break in bytes", R"({"cmd":"x","bytes":"aGVs\nbG8="})", nullptr, "x", true, nullptr,
       "hello"},
      {"unpadded bytes", R"({"cmd":"x","bytes":"aGk"})", nullptr, "x", true, nullptr, ""},
      {"bytes not a string: args used", R"({"cmd":"x","bytes":[1,2],"args":{"a":1}})", nullptr, "x",
       false, Json{{"a", 1}}, ""},
      {"bytes null and no args", R"({"cmd":"x","bytes":null})", nullptr, "x", false, Json::object(),
       ""},
      {"args nested to the deepest level allowed",
       R"({"id":8,"cmd":"x","args":)" + nested_text(511) + "}", 8, "x", false, nested_value(511),
       ""},
      {"brackets inside strings do not count as nesting",
       R"({"cmd":"x","args":")" + std::string(600, '[') + R"(\"{"})", nullptr, "x", false,
       std::string(600, '[') + "\"{", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BridgeMessage decoded = decode_call(std::string_view(c.message));
    // Points into decoded, which therefore has to stay a named variable for the rest of the loop
    // body.
    const auto* call = std::get_if<DecodedCall>(&decoded);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->id, c.id);
    EXPECT_EQ(call->name, c.name);
    EXPECT_EQ(call->args.raw_bytes, c.raw_bytes);
    if (c.raw_bytes) {
      EXPECT_EQ(call->args.bytes, c.bytes);
    } else {
      EXPECT_EQ(call->args.value, c.args);
      // A call with JSON arguments must not carry leftover bytes as well.
      EXPECT_TRUE(call->args.bytes.empty());
    }
  }
}

// Base64 as btoa writes it: the standard alphabet, with padding.
std::string btoa(const std::string& bytes) {
  // The position of a character is its 6-bit value, so the order must not change.
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    // At least 1 inside the loop; 1 or 2 means a short last group, whose missing bytes stay zero
    // in group.
    const std::size_t left = bytes.size() - at;
    // The cast to unsigned char matters where char is signed: 0xFF would otherwise become -1 and
    // fill the bits of the whole group.
    std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[at + 2]);
    // The 24 bits are cut into four values of 6 bits, highest first: "Man" is 0x4D616E, which
    // gives 19, 22, 5 and 46, written as TWFu.
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    // Padding stands for characters that would hold no data bits: one byte left gives two of them,
    // as in TQ==, and two bytes left give one, as in TWE=.
    text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return text;
}

// The page encodes raw bytes with btoa.
TEST(BridgeMessage, EveryByteValueSurvivesBase64) {
  // The helper is checked first on one input for each padding length, so that a failure further
  // down points to the decoder.
  EXPECT_EQ(btoa("Man"), "TWFu");
  EXPECT_EQ(btoa("Ma"), "TWE=");
  EXPECT_EQ(btoa("M"), "TQ==");
  std::string all;
  for (int value = 0; value < 256; ++value) all.push_back(static_cast<char>(value));
  // Lengths 256, 255 and 254 leave 1, 0 and 2 bytes for the last group, which covers the three
  // forms of padding.
  for (std::size_t length : {all.size(), all.size() - 1, all.size() - 2}) {
    // Shorter inputs lose bytes at the front, so 0xFF is always last; the full length is the one
    // that contains all 256 values.
    const std::string bytes = all.substr(all.size() - length);
    const std::string message = std::string(R"({"cmd":"x","bytes":")") + btoa(bytes) + "\"}";
    const BridgeMessage decoded = decode_call(std::string_view(message));
    ASSERT_TRUE(std::holds_alternative<DecodedCall>(decoded));
    EXPECT_EQ(std::get<DecodedCall>(decoded).args.bytes, bytes) << "length " << length;
  }
}

struct ReplyCase {
  const char* what;
  Json id;
  CommandResult result;
  std::string text;
};

TEST(BridgeMessage, RepliesAreCompactJsonWithInvalidUtf8Replaced) {
  // Members come out sorted, so b and a are written as a and b. Each invalid byte in these cases
  // becomes one U+FFFD, the bytes EF BF BD: \xFF gives one, \xC0\xAF two and \xED\xA0\x80 three.
  // This holds for object keys, values, error texts and ids alike, while valid non-ASCII text and
  // the slash are written as they are.
  const std::vector<ReplyCase> cases = {
      {"value", 7, CommandResult::Ok(Json{{"b", 1}, {"a", "x"}}),
       R"({"id":7,"ok":true,"value":{"a":"x","b":1}})"},
      {"null value and null id", nullptr, CommandResult::Ok(),
       R"({"id":null,"ok":true,"value":null})"},
      {"structured id", Json{{"n", 1}}, CommandResult::Ok(Json::array({1.5, false})),
       R"({"id":{"n":1},"ok":true,"value":[1.5,false]})"},
      {"error", "c1", CommandResult::Error("Command x not found"),
       R"({"error":"Command x not found","id":"c1","ok":false})"},
      {"escapes and raw non-ASCII", 1, CommandResult::Ok("a\"\\\n\x01/\xC3\xA9"),
       "{\"id\":1,\"ok\":true,\"value\":\"a\\\"\\\\\\n\\u0001/\xC3\xA9\"}"},
      {"invalid UTF-8 in a value", 1, CommandResult::Ok(Json{{"k\xFF", "v\xC0\xAF"}}),
       "{\"id\":1,\"ok\":true,\"value\":{\"k\xEF\xBF\xBD\":\"v\xEF\xBF\xBD\xEF\xBF\xBD\"}}"},
      {"invalid UTF-8 in an error", 1, CommandResult::Error("bad \xED\xA0\x80 path"),
       "{\"error\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD path\",\"id\":1,\"ok\":false}"},
      {"invalid UTF-8 in the id", "i\xFE", CommandResult::Ok(true),
       "{\"id\":\"i\xEF\xBF\xBD\",\"ok\":true,\"value\":true}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole text is compared rather than a parsed value, so spacing, member order and escapes
    // are fixed too.
    EXPECT_EQ(encode_reply(c.id, c.result), c.text);
  }
}

TEST(BridgeMessage, MalformedReplyWithInvalidUtf8InTheId) {
  // \x80 is a continuation byte with no lead byte before it, so it is replaced; the refusal must
  // still be valid JSON for the page to parse.
  EXPECT_EQ(encode_malformed(MalformedCall{"x\x80"}),
            "{\"error\":\"malformed command call\",\"id\":\"x\xEF\xBF\xBD\",\"ok\":false}");
}

struct EventCase {
  const char* what;
  std::uint32_t handler;
  std::string event;
  // Written as "id" in the text, apart from the "handler" number.
  std::uint32_t event_id;
  Json payload;
  std::string text;
};

TEST(BridgeMessage, EventsAreCompactJsonWithInvalidUtf8Replaced) {
  // 4294967295 is the largest std::uint32_t, so a passage through a signed 32-bit type would show
  // up as -1. The payload "p\xC3" ends in a lead byte without its continuation, which is replaced
  // by a single U+FFFD.
  const std::vector<EventCase> cases = {
      {"object payload", 3, "store://change", 9, Json{{"key", "power"}, {"value", true}},
       R"({"event":"store://change","handler":3,"id":9,"payload":{"key":"power","value":true}})"},
      {"null payload, largest numbers", 4294967295u, "tick", 4294967295u, nullptr,
       R"({"event":"tick","handler":4294967295,"id":4294967295,"payload":null})"},
      {"invalid UTF-8 in name and payload", 1, "e\xFF", 2, "p\xC3",
       "{\"event\":\"e\xEF\xBF\xBD\",\"handler\":1,\"id\":2,\"payload\":\"p\xEF\xBF\xBD\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encode_event(c.handler, c.event, c.event_id, c.payload), c.text);
  }
}

// What the page sends comes back in the reply unchanged, whatever its type.
TEST(BridgeMessage, TheReplyCarriesTheCallsId) {
  // These ids are already written in the compact form the encoder produces, so the same text can
  // be expected back. An id with spaces inside would return with an equal value but different
  // text.
  for (const char* id : {"12", "\"call-12\"", "1.5", "[1,{\"a\":null}]", "null"}) {
    SCOPED_TRACE(id);
    const std::string message = std::string(R"({"cmd":"x","id":)") + id + "}";
    const BridgeMessage decoded = decode_call(std::string_view(message));
    // Ends the test first, as std::get throws if the message was refused.
    ASSERT_TRUE(std::holds_alternative<DecodedCall>(decoded));
    EXPECT_EQ(encode_reply(std::get<DecodedCall>(decoded).id, CommandResult::Ok()),
              std::string(R"({"id":)") + id + R"(,"ok":true,"value":null})");
  }
}

}  // namespace
}  // namespace veloria::ipc
