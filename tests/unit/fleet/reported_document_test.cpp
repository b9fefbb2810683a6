// The reported document for given states, and its times with the screen's offset.
#include "fleet/reported_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloria::fleet {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Takes whole seconds since the Unix epoch in UTC. Cases that need a fraction of a second add
// milliseconds to the result or build a WallTime directly.
WallTime at(std::int64_t unix_seconds) {
  return WallTime(seconds(unix_seconds));
}

TEST(ReportedDocument, TimesAreIso8601WithTheScreensOffset) {
  struct Case {
    WallTime time;
    seconds offset;
    std::string text;
  };
  // The offset is added before the date is split up, so it can move the day: 1835395199 is
  // 2028-02-28T23:59:59 UTC, which becomes 29 February at +05:30 and stays on 28 February at
  // -03:30. Fractions round down, not towards zero: 999 ms are dropped, and -1 ms falls in the
  // last second of 1969.
  const std::vector<Case> cases = {
      {at(0), seconds(0), "1970-01-01T00:00:00+00:00"},
      {at(1798000000), hours(1), "2026-12-23T05:26:40+01:00"},
      {at(1798000000), hours(-5), "2026-12-22T23:26:40-05:00"},
      {at(951782400), seconds(0), "2000-02-29T00:00:00+00:00"},
      {at(1835395199), hours(5) + minutes(30), "2028-02-29T05:29:59+05:30"},
      {at(1835395199), -(hours(3) + minutes(30)), "2028-02-28T20:29:59-03:30"},
      {at(4102444800), seconds(0), "2100-01-01T00:00:00+00:00"},
      {at(1803427199), hours(1), "2027-02-24T00:59:59+01:00"},
      {at(1798000000) + milliseconds(999), hours(1), "2026-12-23T05:26:40+01:00"},
      {WallTime(milliseconds(-1)), seconds(0), "1969-12-31T23:59:59+00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(iso8601(c.time, c.offset), c.text);
  }
}

// EXPECT_STREQ compares the characters, where EXPECT_EQ on C strings would compare pointers.
TEST(ReportedDocument, NamesEveryShowState) {
  EXPECT_STREQ(show_state_name(ShowState::kLive), "live");
  EXPECT_STREQ(show_state_name(ShowState::kStale), "stale");
  EXPECT_STREQ(show_state_name(ShowState::kFailed), "failed");
  EXPECT_STREQ(show_state_name(ShowState::kNothing), "nothing");
  EXPECT_STREQ(show_state_name(ShowState::kOff), "off");
}

TEST(ReportedDocument, AScreenShowingAGroupsAddress) {
  SettingsMerge merge({"lobby"});
  // The url is also in the group's state, which overrides it. The intervalTime has no valid remote
  // value, so it stays in force as local.
  merge.set_local({{"url", "https://local.example/"}, {"intervalTime", 300000}});
  merge.receive("group:lobby", R"({"rev": 12, "url": "https://board.example/", "power": true})",
                at(1798000000));
  // An intervalTime of 10 is below the minimum of 1000, so the state is refused and its rev 3
  // shows up under "refused" but not under "revs".
  merge.receive("screen", R"({"rev": 3, "intervalTime": 10})", at(1798000100));

  ReportedInputs inputs;
  // 1798000200 is 04:30:00 UTC, reported as 05:30:00 with the one hour offset set below.
  inputs.at = at(1798000200);
  inputs.utc_offset = hours(1);
  inputs.version = "0.3.0";
  inputs.uptime_s = 86400;
  inputs.settings = merge.in_force();
  inputs.revs = merge.revs();
  inputs.shows = Shows{ShowState::kLive, "https://board.example/", at(1798000190)};
  inputs.last_error = LastError{"connection refused", at(1797990000)};
  inputs.refused = merge.refused();
  // The two counts differ so that a swap of page and site would fail the comparison.
  inputs.page_recoveries = 1;
  inputs.site_recoveries = 4;
  inputs.memory = 412000000;

  // The whole document is compared, so an added, missing or renamed member fails here too.
  EXPECT_EQ(reported_document(inputs), Json::parse(R"doc({
    "at": "2026-12-23T05:30:00+01:00",
    "version": "0.3.0",
    "uptime_s": 86400,
    "settings": {
      "url": {"value": "https://board.example/", "from": "group:lobby"},
      "power": {"value": true, "from": "group:lobby"},
      "intervalTime": {"value": 300000, "from": "local"}
    },
    "revs": {"group:lobby": 12},
    "shows": {"state": "live", "address": "https://board.example/",
              "since": "2026-12-23T05:29:50+01:00"},
    "lastError": {"reason": "connection refused", "at": "2026-12-23T02:40:00+01:00"},
    "refused": [{"from": "screen", "rev": 3,
                 "reason": "intervalTime must be a whole number from 1000 to 86400000 (milliseconds)",
                 "at": "2026-12-23T05:28:20+01:00"}],
    "recoveries": {"page": 1, "site": 4},
    "memory": 412000000
  })doc"));
}

// Single values that are not known are null, while collections stay empty objects and counters
// stay 0, so a reader finds the same members in either case.
TEST(ReportedDocument, WhatIsNotKnownIsNull) {
  ReportedInputs inputs;
  inputs.at = at(0);
  inputs.version = "0.3.0";
  inputs.shows = Shows{ShowState::kOff, "", std::nullopt};
  inputs.refused.push_back(Refusal{"screen", std::nullopt, "not a JSON object", at(0)});
  // Const matters: operator[] on a const document does not insert a missing member as null, so the
  // null checks below rely on the members being there.
  const Json document = reported_document(inputs);
  EXPECT_EQ(document["settings"], Json::object());
  EXPECT_EQ(document["revs"], Json::object());
  EXPECT_EQ(document["shows"], Json::parse(R"({"state": "off", "address": "", "since": null})"));
  EXPECT_EQ(document["lastError"], nullptr);
  EXPECT_EQ(document["memory"], nullptr);
  EXPECT_EQ(document["refused"][0]["rev"], nullptr);
  EXPECT_EQ(document["recoveries"], Json::parse(R"({"page": 0, "site": 0})"));
}

}  // namespace
}  // namespace veloria::fleet
