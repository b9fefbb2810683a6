// Desired states and commands as the broker brings them: what is taken, what is refused and why.
#include "fleet/desired_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloria::fleet {
namespace {

TEST(DesiredState, AcceptsEverySettableKeyAsGiven) {
  const auto reading = read_desired_state(
      R"({"rev": 7, "url": "https://board.example/", "intervalTime": 60000, "power": false,
          "autostart": true, "width": 1280.5,
          "playlist": [{"url": "http://a.example/", "seconds": 30},
                       {"url": "https://b.example/", "seconds": 86400, "width": 800}]})");
  // The lines below dereference the state, so the test has to end here if there is none; the
  // refusal then says why.
  ASSERT_TRUE(reading.state) << reading.refusal;
  EXPECT_EQ(reading.refusal, "");
  // The rev stands on the reading as well as in the state, because a refused message has no state
  // but may still have a rev to report.
  EXPECT_EQ(reading.rev, 7u);
  EXPECT_EQ(reading.state->rev, 7u);
  // The rev is not among the values: they hold only the settings to apply. Comparing as JSON also
  // checks the types, such as 1280.5 staying a fraction and false staying a boolean.
  EXPECT_EQ(Json(reading.state->values),
            Json::parse(R"({"url": "https://board.example/", "intervalTime": 60000,
                "power": false, "autostart": true, "width": 1280.5,
                "playlist": [{"url": "http://a.example/", "seconds": 30},
                             {"url": "https://b.example/", "seconds": 86400, "width": 800}]})"));
  EXPECT_TRUE(reading.state->ignored.empty());
}

TEST(DesiredState, TakesTheBoundsAndARevAlone) {
  // Mostly values at the very edge of what is allowed. 18446744073709551615 is 2^64 - 1, the
  // largest rev that fits 64 bits; intervalTime runs from 1000 to 86400000; a width may be a
  // fraction as long as it is above 0. An empty url and an empty playlist are accepted, the scheme
  // may be in capitals, and white space around the object is allowed.
  const std::vector<std::string> accepted = {
      R"({"rev": 0})",
      R"({"rev": 18446744073709551615})",
      R"({"rev": 1, "intervalTime": 1000})",
      R"({"rev": 1, "intervalTime": 86400000})",
      R"({"rev": 1, "url": ""})",
      R"({"rev": 1, "url": "HTTPS://Board/"})",
      R"({"rev": 1, "playlist": []})",
      R"({"rev": 1, "playlist": [{"url": "https://x/", "seconds": 1, "width": 16384}]})",
      R"({"rev": 1, "width": 1})",
      R"({"rev": 1, "width": 0.5})",
      " \r\n\t{\"rev\": 1}\n",
  };
  for (const std::string& payload : accepted) {
    const auto reading = read_desired_state(payload);
    EXPECT_TRUE(reading.state) << payload << ": " << reading.refusal;
  }
}

TEST(DesiredState, RefusesEachBadValueWithItsReasonAndItsRev) {
  struct Case {
    std::string payload;
    // Only the beginning of the refusal, so that a case need not repeat the JSON parser's own
    // words after "not JSON (".
    std::string refusal;
    // Whether the refused message still gives its rev. Where it does, the payload has rev 4, which
    // the loop relies on.
    bool rev_read;
  };
  // The order of the checks shows in the last column: size, JSON, object and rev come before the
  // settings, so a fault in a setting still leaves the rev readable. A rev of 2.0 is refused
  // although it is whole, and 18446744073709551616 is one more than 64 bits hold. The bytes C0 AF
  // are not valid UTF-8, which makes the text no JSON. The last payload has 19 bytes before its
  // 16384 letters and 2 after them, 16405 in all.
  const std::vector<Case> cases = {
      {"", "not JSON (", false},
      {"{\"rev\": 1", "not JSON (", false},
      {"{\"rev\": 1} x", "not JSON (", false},
      {"{\"rev\": 1,}", "not JSON (", false},
      {"\xEF\xBB\xBF{\"rev\": 1}", "not JSON (", false},
      {"{\"rev\": 1, \"url\": \"https://x/\xC0\xAF\"}", "not JSON (", false},
      {"[1, 2]", "not a JSON object", false},
      {"\"text\"", "not a JSON object", false},
      {"17", "not a JSON object", false},
      {"null", "not a JSON object", false},
      {"{}", "rev is missing", false},
      {R"({"url": "https://x/"})", "rev is missing", false},
      {R"({"rev": -1})", "rev must be a whole number, 0 or more", false},
      {R"({"rev": 1.5})", "rev must be a whole number, 0 or more", false},
      {R"({"rev": 2.0})", "rev must be a whole number, 0 or more", false},
      {R"({"rev": "3"})", "rev must be a whole number, 0 or more", false},
      {R"({"rev": 18446744073709551616})", "rev must be a whole number, 0 or more", false},
      {R"({"rev": null})", "rev must be a whole number, 0 or more", false},
      {R"({"rev": 4, "url": "file:///etc/passwd"})", "url is not an http or https address", true},
      {R"j({"rev": 4, "url": "javascript:alert(1)"})j", "url is not an http or https address",
       true},
      {R"({"rev": 4, "url": "board.example"})", "url is not an http or https address", true},
      {R"({"rev": 4, "url": "veloria://localhost/"})", "url is the program's own origin", true},
      {R"({"rev": 4, "url": 5})", "url must be a text", true},
      {R"({"rev": 4, "url": null})", "url must be a text", true},
      {R"({"rev": 4, "intervalTime": 999})", "intervalTime must be a whole number from 1000 to",
       true},
      {R"({"rev": 4, "intervalTime": 86400001})", "intervalTime must be a whole number", true},
      {R"({"rev": 4, "intervalTime": 5000.5})", "intervalTime must be a whole number", true},
      {R"({"rev": 4, "intervalTime": "5000"})", "intervalTime must be a whole number", true},
      {R"({"rev": 4, "intervalTime": -5000})", "intervalTime must be a whole number", true},
      {R"({"rev": 4, "power": "on"})", "power must be true or false", true},
      {R"({"rev": 4, "power": 1})", "power must be true or false", true},
      {R"({"rev": 4, "autostart": null})", "autostart must be true or false", true},
      {R"({"rev": 4, "playlist": {"url": "https://x/"}})", "playlist must be a list", true},
      {R"({"rev": 4, "playlist": ["https://x/"]})", "playlist[0] must be an object", true},
      {R"({"rev": 4, "playlist": [{"seconds": 5}]})", "playlist[0].url is missing", true},
      {R"({"rev": 4, "playlist": [{"url": "https://x/"}]})", "playlist[0].seconds is missing",
       true},
      {R"({"rev": 4, "playlist": [{"url": "https://x/", "seconds": 5},
                                  {"url": "ftp://x/", "seconds": 5}]})",
       "playlist[1].url is not an http or https address", true},
      {R"({"rev": 4, "playlist": [{"url": "veloria://localhost/", "seconds": 5}]})",
       "playlist[0].url is the program's own origin", true},
      {R"({"rev": 4, "playlist": [{"url": "https://x/", "seconds": 0}]})",
       "playlist[0].seconds must be a whole number from 1 to 86400", true},
      {R"({"rev": 4, "playlist": [{"url": "https://x/", "seconds": 86401}]})",
       "playlist[0].seconds must be", true},
      {R"({"rev": 4, "playlist": [{"url": "https://x/", "seconds": 1.5}]})",
       "playlist[0].seconds must be", true},
      {R"({"rev": 4, "playlist": [{"url": "https://x/", "seconds": 5, "width": 0}]})",
       "playlist[0].width must be a number of pixels above 0 and at most 16384", true},
      {R"({"rev": 4, "width": 0})", "width must be a number of pixels above 0", true},
      {R"({"rev": 4, "width": -10})", "width must be a number", true},
      {R"({"rev": 4, "width": 16384.5})", "width must be a number", true},
      {R"({"rev": 4, "width": "800px"})", "width must be a number", true},
      {"{\"rev\": 4, \"url\": \"" + std::string(kMaxPayloadBytes, 'a') + "\"}",
       "the message's 16405 bytes are over the limit of 16384", false},
  };
  for (const Case& c : cases) {
    const auto reading = read_desired_state(c.payload);
    EXPECT_FALSE(reading.state) << c.payload;
    // rfind with position 0 can only match at the very start, so 0 means that the refusal begins
    // with the expected text.
    EXPECT_EQ(reading.refusal.rfind(c.refusal, 0), 0u) << c.payload << ": " << reading.refusal;
    // Checked in both directions: a rev must not be reported where none could be read.
    EXPECT_EQ(reading.rev.has_value(), c.rev_read) << c.payload;
    if (c.rev_read) {
      EXPECT_EQ(reading.rev, 4u) << c.payload;
    }
  }
}

TEST(DesiredState, ThePayloadLimitIsInclusive) {
  std::string payload = R"({"rev": 1, "url": "https://x/"})";
  // Fills up with spaces in front of the closing brace, where JSON allows them, so that length
  // alone decides. The text starts with 31 bytes, so 16384 - 31 = 16353 spaces go in.
  payload.insert(payload.size() - 1, kMaxPayloadBytes - payload.size(), ' ');
  ASSERT_EQ(payload.size(), kMaxPayloadBytes);
  EXPECT_TRUE(read_desired_state(payload).state);
  // One byte more, 16385 in all, with the content otherwise the same.
  payload.insert(payload.size() - 1, " ");
  EXPECT_FALSE(read_desired_state(payload).state);
}

TEST(DesiredState, IgnoresAndNamesUnknownKeysAndAppliesTheRest) {
  const auto reading = read_desired_state(
      R"({"rev": 3, "colour": "red", "url": "https://x/", "schedule": [],
          "playlist": [{"url": "https://a/", "seconds": 5, "fit": "cover"}]})");
  ASSERT_TRUE(reading.state) << reading.refusal;
  // The names come sorted, not in the order of the message, where "schedule" stands before the
  // playlist. A key inside an entry is named with its path, so the index tells which entry had it.
  EXPECT_EQ(reading.state->ignored,
            (std::vector<std::string>{"colour", "playlist[0].fit", "schedule"}));
  // What was ignored is left out of the values at both levels, and an unknown key does not cost
  // the entry around it.
  EXPECT_EQ(Json(reading.state->values), Json::parse(R"({"url": "https://x/",
                            "playlist": [{"url": "https://a/", "seconds": 5}]})"));
  // The object keeps the message as it came, unknown keys included, while the values hold only
  // what is applied.
  EXPECT_EQ(reading.state->object.count("colour"), 1u);
}

TEST(DesiredState, AnObjectFromTheCacheIsCheckedAlike) {
  // Already parsed, so the checks of size and JSON syntax do not come into it; the rules for the
  // settings apply as they do to a message.
  store::Entries object = {{"rev", 2}, {"power", "yes"}};
  EXPECT_EQ(read_desired_object(object).refusal, "power must be true or false");
  // The same object with just this value corrected, so nothing else in it was the cause of the
  // refusal.
  object["power"] = true;
  const auto reading = read_desired_object(object);
  ASSERT_TRUE(reading.state);
  EXPECT_EQ(reading.state->values.at("power"), true);
}

TEST(Command, ReadsAReload) {
  const auto reading = read_command(R"({"id": "c-17", "op": "reload"})");
  ASSERT_TRUE(reading.command) << reading.refusal;
  EXPECT_EQ(reading.command->id, "c-17");
  // The text "reload" has become an enum value, so code that carries out commands need not compare
  // strings.
  EXPECT_EQ(reading.command->op, CommandOp::kReload);
  // The id is on the reading itself as well, where it can be had even when the command is refused.
  EXPECT_EQ(reading.id, "c-17");
}

TEST(Command, RefusesWithTheIdWhereOneWasRead) {
  struct Case {
    std::string payload;
    // JSON null where no usable id was read, so that it can go into an acknowledgement as it is.
    Json id;
    std::string refusal;
  };
  // The id is read before the op, so a fault in the op can still be answered with "a". An id of
  // the wrong type counts as none: 5 gives null. Ops are told apart by case, so "Reload" is
  // unknown. The last payload does have an id, but it is refused for its size before anything in
  // it is read.
  const std::vector<Case> cases = {
      {"reload", nullptr, "not JSON ("},
      {"", nullptr, "not JSON ("},
      {R"(["reload"])", nullptr, "not a JSON object"},
      {R"({"op": "reload"})", nullptr, "id is missing"},
      {R"({"id": 5, "op": "reload"})", nullptr, "id must be a text"},
      {R"({"id": "a"})", "a", "op is missing"},
      {R"({"id": "a", "op": 1})", "a", "op must be a text"},
      {R"({"id": "a", "op": "screenshot"})", "a", "unknown op \"screenshot\""},
      {R"({"id": "a", "op": "Reload"})", "a", "unknown op \"Reload\""},
      {"{\"id\": \"a\", \"op\": \"" + std::string(kMaxPayloadBytes, 'x') + "\"}", nullptr,
       "the message's"},
  };
  for (const Case& c : cases) {
    const auto reading = read_command(c.payload);
    EXPECT_FALSE(reading.command) << c.payload;
    EXPECT_EQ(reading.id, c.id) << c.payload;
    EXPECT_EQ(reading.refusal.rfind(c.refusal, 0), 0u) << c.payload << ": " << reading.refusal;
  }
}

TEST(Command, TheAckCarriesTheIdAndTheErrorOnlyWhenRefused) {
  // A success still has the error key, set to null, so a reader finds the same three keys either
  // way.
  EXPECT_EQ(command_ack("c-1", true), Json::parse(R"({"id": "c-1", "ok": true, "error": null})"));
  // With no id to give, the acknowledgement says null rather than leaving the key out.
  EXPECT_EQ(command_ack(nullptr, false, "not JSON"),
            Json::parse(R"({"id": null, "ok": false, "error": "not JSON"})"));
}

}  // namespace
}  // namespace veloria::fleet
