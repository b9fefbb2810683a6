/*
 * Checks the delay a brake imposes after each ending of a process, feeding it made-up time points
 * so that no test has to wait. The brake carries state from call to call, so the order and spacing
 * of the calls decide each result. One test compares whole sequences of delays, the other looks
 * for the upper limit over a long run.
 */
#include "rules/recovery_brake.h"

#include <gtest/gtest.h>

#include <vector>

namespace veloria::rules {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Each row: the times of the endings (seconds after the first) and the delays expected.
TEST(RecoveryBrake, DoublesUpToAMinuteAndForgetsAfterTenQuietMinutes) {
  struct Case {
    const char* name;
    std::vector<double> at;
    std::vector<long> delays_ms;
  };
  // In the last row the gaps are 500, 500 and 599 s, each under 600, so doubling goes on although
  // 1599 s have passed since the first ending.
  const std::vector<Case> cases = {
      {"one ending", {0}, {1000}},
      {"six in quick succession", {0, 1, 3, 7, 15, 31}, {1000, 2000, 4000, 8000, 16000, 32000}},
      {"capped at one minute",
       {0, 1, 3, 7, 15, 31, 63, 123, 183},
       {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}},
      {"ten quiet minutes start again", {0, 1, 2 + 600}, {1000, 2000, 1000}},
      {"just under ten minutes still counts", {0, 1, 1 + 599.9}, {1000, 2000, 4000}},
      {"quiet time counts from the last ending, not the first",
       {0, 500, 1000, 1599},
       {1000, 2000, 4000, 8000}},
  };
  for (const Case& c : cases) {
    RecoveryBrake brake;
    const RecoveryBrake::Clock::time_point start{seconds(1000)};
    std::vector<long> delays;
    for (double at : c.at) {
      // The cast is needed because fractional seconds don't convert implicitly to the clock's
      // duration.
      const auto now = start + std::chrono::duration_cast<RecoveryBrake::Clock::duration>(
                                   std::chrono::duration<double>(at));
      delays.push_back(static_cast<long>(brake.next_delay(now).count()));
    }
    EXPECT_EQ(delays, c.delays_ms) << c.name;
  }
}

TEST(RecoveryBrake, NeverExceedsTheLongestDelayHoweverManyEndings) {
  RecoveryBrake brake;
  RecoveryBrake::Clock::time_point now{minutes(1)};
  // Doubling 1000 ms 200 times would overflow 64 bits, which the check for a positive delay would
  // help to reveal.
  for (int i = 0; i < 200; ++i) {
    const milliseconds delay = brake.next_delay(now);
    EXPECT_GT(delay.count(), 0);
    EXPECT_LE(delay, RecoveryBrake::kLongestDelay);
    // The next ending comes just as the delay runs out, so no gap is long enough to reset the
    // brake.
    now += delay;
  }
  EXPECT_EQ(brake.next_delay(now), RecoveryBrake::kLongestDelay);
}

}  // namespace
}  // namespace veloria::rules
