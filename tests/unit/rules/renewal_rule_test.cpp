/*
 * Drives a renewal rule through the lives of a process with made-up times and memory samples, and
 * checks after every step whether a renewal is due and which level counts as settled. The rule
 * keeps its state between steps, so the rows of a case build on each other. The remaining tests
 * cover the default limits and the parser that reads limits from text.
 */
#include "rules/renewal_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace veloria::rules {
namespace {

using std::chrono::seconds;
constexpr std::uint64_t kMiB = 1024 * 1024;

// Times are added to the start of the case, also after a restart: 400 following a restart at 310
// means 90 s into the new life.
struct Step {
  int at_s;           // seconds since the start of the life
  std::uint64_t mib;  // the sample; 0 with `restart` set
  bool restart;       // the process ended here instead
  bool due;           // expected after the step
  // Empty means that the rule must report no level at all, not a level of 0.
  std::optional<std::uint64_t> settled_mib;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

// Settle time 120 s, margin 12 MiB, as the program has them.
const Case kCases[] = {
    {"samples before the settle time set no level",
     {{30, 200, false, false, std::nullopt}, {119, 400, false, false, std::nullopt}}},
    {"the first sample after settling is the level",
     {{60, 150, false, false, std::nullopt},
      {120, 210, false, false, 210},
      {150, 222, false, false, 210}}},
    {"exactly the margin above is not yet due",
     {{120, 210, false, false, 210}, {300, 222, false, false, 210}}},
    {"more than the margin above is due",
     {{120, 210, false, false, 210}, {300, 223, false, true, 210}}},
    {"a sample that falls back is no longer due",
     {{120, 210, false, false, 210}, {300, 230, false, true, 210}, {330, 215, false, false, 210}}},
    {"falling below the level never asks for a renewal",
     {{120, 210, false, false, 210}, {300, 100, false, false, 210}}},
    {"an end of the process starts a new life with a new level",
     {{120, 210, false, false, 210},
      {300, 230, false, true, 210},
      {310, 0, true, false, std::nullopt},
      {400, 260, false, false, std::nullopt},  // 90 s into the new life
      {430, 240, false, false, 240},
      {460, 250, false, false, 240},
      {490, 253, false, true, 240}}},
};

TEST(RenewalRule, FollowsTheSettledLevelAndTheMargin) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const RenewalRule::Clock::time_point start{};
    // The rows are worked out for the default limits: with a level of 210 and a margin of 12, 222
    // is not due and 223 is. Changing a default means reworking the rows.
    RenewalRule rule(RenewalLimits{}, start);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.at_s);
      if (step.restart) {
        // A restart discards the level and counts the settle time anew: after 310 the first sample
        // that can set a level is at 430, giving 240, so 253 is due and 250 is not.
        rule.restart(start + seconds(step.at_s));
      } else {
        rule.sample(start + seconds(step.at_s), step.mib * kMiB);
      }
      EXPECT_EQ(rule.due(), step.due);
      if (step.settled_mib) {
        EXPECT_EQ(rule.settled_level(), *step.settled_mib * kMiB);
      } else {
        EXPECT_FALSE(rule.settled_level().has_value());
      }
    }
  }
}

TEST(RenewalRule, TheProgramsLimitsKeepItWithinSixteenMiBOfItsLevel) {
  const RenewalLimits limits;
  // Only bounds are checked here; the exact defaults are pinned by the case table.
  EXPECT_LT(limits.margin_bytes, 16 * kMiB);
  EXPECT_GE(limits.settle_time, seconds(60));
}

TEST(RenewalLimits, AreReadFromThreeWholeNumbers) {
  // The order is settle time in seconds, sample period in seconds, margin in MiB; the margin is
  // stored in bytes, so 3 becomes 3145728.
  const std::optional<RenewalLimits> limits = parse_renewal_limits("5,1,3");
  ASSERT_TRUE(limits.has_value());
  EXPECT_EQ(limits->settle_time, seconds(5));
  EXPECT_EQ(limits->sample_period, seconds(1));
  EXPECT_EQ(limits->margin_bytes, 3 * kMiB);
  // A margin of 0 renews at any growth at all; a settle time of 0 takes the first sample.
  ASSERT_TRUE(parse_renewal_limits("0,1,0").has_value());
  EXPECT_EQ(parse_renewal_limits("0,1,0")->margin_bytes, 0u);
}

TEST(RenewalLimits, AnythingElseIsRefused) {
  // The sample period must be at least 1, while 0 is accepted for the other two. A trailing letter
  // or space refuses the whole text, so the numbers must use it up completely.
  for (const char* text :
       {"", "5,1", "5,1,3,4", "5,0,3", "-1,1,3", "5,1,-3", "5,1,3x", "a,b,c", "5;1;3", "5,1,3 "}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_renewal_limits(text).has_value());
  }
}

}  // namespace
}  // namespace veloria::rules
