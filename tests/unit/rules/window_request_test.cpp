#include "rules/window_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloria::rules {
namespace {

using std::chrono::milliseconds;
using Clock = WindowRequest::Clock;

// A window as the port sees it: what the window manager has confirmed, and the request tracker.
// Steps are what happens at a time; after each the answer is checked.
struct Step {
  long at_ms;
  enum Kind { kSet, kToggle, kConfirm, kTick } kind;
  bool value;            // what is set, or what the window manager confirms
  bool answer;           // the answer expected afterwards
  bool refused = false;  // whether the tick ends a request as refused
};

struct Case {
  const char* name;
  bool initially;
  std::vector<Step> steps;
};

TEST(WindowRequest, AnswersTheRequestWhilePendingTheConfirmedStateOtherwise) {
  const std::vector<Case> cases = {
      {"set then ask at once", false, {{0, Step::kSet, true, true}, {1, Step::kTick, false, true}}},
      {"confirmed: the confirmed state takes over",
       false,
       {{0, Step::kSet, true, true},
        {50, Step::kConfirm, true, true},
        {5000, Step::kTick, false, true}}},
      {"not confirmed within the bound: refused, back to the confirmed state",
       false,
       {{0, Step::kSet, true, true},
        {1999, Step::kTick, false, true},
        {2000, Step::kTick, false, false, true},
        {2500, Step::kTick, false, false}}},
      {"confirmed later than the bound: follows the window manager",
       false,
       {{0, Step::kSet, true, true},
        {2000, Step::kTick, false, false, true},
        {3000, Step::kConfirm, true, true}}},
      {"leaving full screen, pending",
       true,
       {{0, Step::kSet, false, false}, {100, Step::kConfirm, false, false}}},
      {"asking for the confirmed state waits for nothing",
       true,
       {{0, Step::kSet, true, true}, {2500, Step::kTick, true, true}}},
      {"a change back before the answer: the late answer to the first is not taken",
       false,
       {{0, Step::kSet, true, true},
        {10, Step::kSet, false, false},
        {20, Step::kConfirm, true, false},
        {30, Step::kConfirm, false, false},
        {2500, Step::kTick, false, false}}},
      {"a change back the window manager never saw: no refusal",
       false,
       {{0, Step::kSet, true, true},
        {10, Step::kSet, false, false},
        {2010, Step::kTick, false, false}}},
      {"a change back, the window manager stays at the first: refused",
       false,
       {{0, Step::kSet, true, true},
        {10, Step::kSet, false, false},
        {20, Step::kConfirm, true, false},
        {2010, Step::kTick, false, true, true}}},
      {"the window manager passing through the other state keeps the request",
       true,
       {{0, Step::kSet, false, false},
        {10, Step::kConfirm, true, false},
        {20, Step::kConfirm, false, false}}},
      {"two quick toggles end where they started",
       false,
       {{0, Step::kToggle, false, true},
        {5, Step::kToggle, false, false},
        {2500, Step::kTick, false, false}}},
      {"toggle from maximised, confirmed",
       true,
       {{0, Step::kToggle, false, false},
        {40, Step::kConfirm, false, false},
        {41, Step::kToggle, false, true}}},
      {"three quick toggles: the last one counts",
       false,
       {{0, Step::kToggle, false, true},
        {1, Step::kToggle, false, false},
        {2, Step::kToggle, false, true},
        {30, Step::kConfirm, true, true}}},
      {"a toggle not confirmed toggles again from the confirmed state",
       false,
       {{0, Step::kToggle, false, true},
        {2000, Step::kTick, false, false, true},
        {2001, Step::kToggle, false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowRequest request;
    bool confirmed = c.initially;
    const Clock::time_point start{std::chrono::seconds(100)};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      const auto now = start + milliseconds(step.at_ms);
      bool refused = false;
      switch (step.kind) {
        case Step::kSet:
          request.request(step.value, confirmed, now);
          break;
        case Step::kToggle:
          EXPECT_EQ(request.toggle(confirmed, now), step.answer);
          break;
        case Step::kConfirm:
          confirmed = step.value;
          request.confirmed(confirmed);
          break;
        case Step::kTick:
          refused = request.expire(confirmed, now);
          break;
      }
      EXPECT_EQ(refused, step.refused);
      EXPECT_EQ(request.answer(confirmed, now), step.answer);
    }
  }
}

TEST(WindowRequest, DeadlineIsTheBoundAfterTheLastRequest) {
  WindowRequest request;
  const Clock::time_point start{std::chrono::seconds(100)};
  EXPECT_FALSE(request.deadline());
  request.request(true, false, start);
  request.request(true, false, start + milliseconds(500));
  ASSERT_TRUE(request.deadline());
  EXPECT_EQ(*request.deadline(), start + milliseconds(500) + WindowRequest::kBound);
  EXPECT_FALSE(request.expire(false, start + milliseconds(2100)));
  EXPECT_TRUE(request.expire(false, start + milliseconds(2500)));
  EXPECT_FALSE(request.expire(false, start + milliseconds(2600)));  // reported once
  EXPECT_FALSE(request.deadline());
}

}  // namespace
}  // namespace veloria::rules
