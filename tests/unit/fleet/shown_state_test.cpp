// What a screen reports it shows, from its site views' picture and its power: one table.
#include "fleet/shown_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace veloria::fleet {
namespace {

using namespace std::chrono_literals;
using Picture = services::SitePort::Picture;

// One hour past the clock's zero point, so that subtracting up to two minutes stays well above it.
const std::chrono::steady_clock::time_point kNow = std::chrono::steady_clock::time_point() + 1h;
// Not the default WallTime, so a since that was never filled in cannot match it.
const WallTime kShownAt = WallTime() + 1000h;
constexpr std::chrono::milliseconds kPeriod = 30s;  // live without a load for 2 min

// A picture that is live unless asked_ago is too long; the cases that need a flag set or a field
// cleared change a copy.
Picture shown(std::chrono::steady_clock::duration asked_ago) {
  Picture picture;
  picture.shown = true;
  picture.address = "https://shown.example/";
  picture.shown_since = kShownAt;
  picture.asked_at = kNow - asked_ago;
  return picture;
}

// The address is the one asked for, since nothing has been shown, and shown_since is not set.
Picture not_shown(bool failed) {
  Picture picture;
  picture.address = "https://asked.example/";
  picture.asked_at = kNow - 1s;
  picture.latest_load_failed = failed;
  return picture;
}

TEST(ShownState, NamesWhatTheScreenShows) {
  struct Case {
    std::string name;
    std::optional<Picture> picture;
    bool on;
    ShowState state;
    std::string address;
    // Whether a start time is expected; its value is then kShownAt.
    bool since;
  };
  Picture ended = shown(1s);
  ended.process_ended = true;
  Picture failed_after = shown(1s);
  failed_after.latest_load_failed = true;
  Picture never_asked = shown(0s);
  never_asked.asked_at.reset();
  // The limit is two periods plus a minute, 2 x 30 s + 60 s = 120 s, and it is inclusive: 2 min is
  // live, 2 min 1 s is stale. Being off outranks the picture: even one still shown gives no
  // address and no since.
  const std::vector<Case> cases = {
      {"shown, asked just now", shown(1s), true, ShowState::kLive, "https://shown.example/", true},
      {"shown, last asked two periods and a minute ago", shown(2min), true, ShowState::kLive,
       "https://shown.example/", true},
      {"shown, last asked longer ago", shown(2min + 1s), true, ShowState::kStale,
       "https://shown.example/", true},
      {"shown, its process ended", ended, true, ShowState::kStale, "https://shown.example/", true},
      {"shown, the load after it failed", failed_after, true, ShowState::kStale,
       "https://shown.example/", true},
      {"shown, no load asked for", never_asked, true, ShowState::kStale, "https://shown.example/",
       true},
      {"nothing shown, the latest load failed", not_shown(true), true, ShowState::kFailed,
       "https://asked.example/", false},
      {"nothing shown, the first load running", not_shown(false), true, ShowState::kNothing,
       "https://asked.example/", false},
      {"nothing asked for", Picture{}, true, ShowState::kNothing, "", false},
      {"no window", std::nullopt, true, ShowState::kNothing, "", false},
      {"off, with a picture left", shown(1s), false, ShowState::kOff, "", false},
      {"off", not_shown(false), false, ShowState::kOff, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shows shows = shown_state(c.picture, c.on, kPeriod, kNow);
    // Comparing names instead of enum values makes a failure readable, and the std::string makes
    // it a comparison of text.
    EXPECT_EQ(show_state_name(shows.state), std::string(show_state_name(c.state)));
    EXPECT_EQ(shows.address, c.address);
    EXPECT_EQ(shows.since.has_value(), c.since);
    // The check above does not end the test, so this tests shows.since again before reading it.
    if (c.since && shows.since) EXPECT_EQ(*shows.since, kShownAt);
  }
}

}  // namespace
}  // namespace veloria::fleet
