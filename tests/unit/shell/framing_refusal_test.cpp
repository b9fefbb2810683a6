/*
 * Feeds literal browser engine messages to parse_framing_refusal and checks which ones it reads as
 * a frame refusal. One parameterised test body runs once for each Case: a row with a null address
 * must give no value, any other row must give exactly the address and header it names. The later
 * rows are near misses of the accepted sentences, so loosening the match makes one of them fail.
 */
#include "shell/framing_refusal.h"

#include <gtest/gtest.h>

#include <string>

namespace veloria::shell {
namespace {

struct Case {
  const char* text;
  const char* address;  // nullptr: not a refusal
  // Read only when address is set. X-Frame-Options rows expect the name joined to the whole quoted
  // value, as in "X-Frame-Options: DENY, SAMEORIGIN"; the frame-ancestors row expects header and
  // directive without a source list.
  const char* header;
};

class ParseFramingRefusal : public testing::TestWithParam<Case> {};

TEST_P(ParseFramingRefusal, ReadsTheEnginesMessage) {
  const Case& c = GetParam();
  const auto refusal = parse_framing_refusal(c.text);
  if (c.address == nullptr) {
    // The streamed text is evaluated only if the expectation fails, so an empty result is not
    // dereferenced here.
    EXPECT_FALSE(refusal.has_value()) << refusal->address << " " << refusal->header;
    return;
  }
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->address, c.address);
  EXPECT_EQ(refusal->header, c.header);
}

// The address in the second row contains an apostrophe, so the first quote after the opening one
// cannot be taken as its end.
INSTANTIATE_TEST_SUITE_P(
    Messages, ParseFramingRefusal,
    testing::Values(
        Case{"Refused to display 'http://127.0.0.1:8080/x' in a frame because it set "
             "'X-Frame-Options' to 'DENY'.",
             "http://127.0.0.1:8080/x", "X-Frame-Options: DENY"},
        Case{"Refused to display 'https://b.example/?q=it's' in a frame because it set "
             "'X-Frame-Options' to 'SAMEORIGIN'.",
             "https://b.example/?q=it's", "X-Frame-Options: SAMEORIGIN"},
        Case{"Refused to display 'http://a/' in a frame because it set 'X-Frame-Options' to "
             "'DENY, SAMEORIGIN'.",
             "http://a/", "X-Frame-Options: DENY, SAMEORIGIN"},
        Case{"Refused to load http://127.0.0.1:8080/x because it does not appear in the "
             "frame-ancestors directive of the Content Security Policy.",
             "http://127.0.0.1:8080/x", "Content-Security-Policy: frame-ancestors"},
        // Other security messages, and anything cut short or with more after it.
        Case{"Refused to load http://a/x.js because it does not appear in the script-src "
             "directive of the Content Security Policy.",
             nullptr, nullptr},
        Case{"Refused to display 'http://a/' in a frame because it set 'X-Frame-Options' to "
             "'DENY'. And more",
             nullptr, nullptr},
        Case{"Refused to display '' in a frame because it set 'X-Frame-Options' to 'DENY'.",
             nullptr, nullptr},
        Case{"Refused to display 'http://a/' in a frame because it set 'X-Frame-Options' to ",
             nullptr, nullptr},
        Case{"Refused to load a b because it does not appear in the frame-ancestors directive "
             "of the Content Security Policy.",
             nullptr, nullptr},
        Case{"Blocked a frame with origin \"http://a\" from accessing a cross-origin frame.",
             nullptr, nullptr},
        Case{"", nullptr, nullptr}));

}  // namespace
}  // namespace veloria::shell
