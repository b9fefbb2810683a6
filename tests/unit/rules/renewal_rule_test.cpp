#include "rules/renewal_rule.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace veloria::rules {
namespace {

using std::chrono::seconds;
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr int kHour = 3600;

// The program's memory at `t` seconds after its start, given when the rule last had a process
// renewed (0 before any): memory that a renewal gives back is a function of t - renewed.
using Memory = std::function<std::uint64_t(int t, int renewed)>;

struct Renewal {
  int at;
  std::uint64_t settled_mib;
  std::uint64_t low_mib;
};

// Runs the rule with the program's limits over `hours`, a sample every 30 s as the program takes
// them, a process ending otherwise at each of `ends`, and a renewal whenever the rule asks.
std::vector<Renewal> run(const Memory& memory, int hours, const std::vector<int>& ends = {}) {
  const RenewalRule::Clock::time_point start{};
  RenewalRule rule(RenewalLimits{}, start);
  std::vector<Renewal> renewals;
  int renewed = 0;
  auto next_end = ends.begin();
  for (int t = 30; t <= hours * kHour; t += 30) {
    for (; next_end != ends.end() && *next_end <= t; ++next_end) {
      rule.restart(start + seconds(*next_end));
    }
    rule.sample(start + seconds(t), memory(t, renewed));
    if (!rule.due()) continue;
    renewals.push_back({t, *rule.settled_low() / kMiB, *rule.window_low() / kMiB});
    rule.renewed(start + seconds(t));
    renewed = t;
  }
  return renewals;
}

std::uint64_t mib(double value) {
  return static_cast<std::uint64_t>(value * kMiB);
}

// A sample before the hour, another after it.
Memory step(double before, double after) {
  return [=](int t, int) { return mib(t < kHour ? before : after); };
}

struct Case {
  const char* name;
  Memory memory;
  int hours;
  std::vector<int> ends;
  std::vector<int> renewals;  // when the rule asks, seconds after the start
};

// The program's limits: settle 1 h, window 5 min, 50 % and 256 MiB, spacing 6 h.
const Case kCases[] = {
    {"a swing between 500 and 700 MiB from sample to sample renews nothing in two days",
     [](int t, int) { return mib((t / 30) % 2 ? 700 : 500); },
     48,
     {},
     {}},
    {"a garbage collector's sawtooth of 200 MiB every half hour renews nothing in two days",
     [](int t, int) { return mib(500 + 200.0 * (t % 1800) / 1800); },
     48,
     {},
     {}},
    {"a first window while the site comes up is not the settled low",
     [](int t, int) {
       return mib(t < 300 ? 100 : (t / 30) % 2 ? 700 : 500);
     },
     24,
     {},
     {}},
    {"a steady climb that a renewal gives back renews once, and again only after the spacing",
     [](int t, int renewed) { return mib(400 + (t - renewed) / 60.0); },
     12,
     {},
     // Due again 16,200 s after the first, held until 21,600 s after it.
     {16200, 37800}},
    {"a steep climb that a renewal does not cure renews once per spacing",
     [](int t, int) { return mib(400 + 5 * t / 60.0); },
     8,
     {},
     {3900, 25500}},
    {"an end of the process in between does not shorten the spacing",
     [](int t, int) { return mib(400 + 5 * t / 60.0); },
     8,
     {7200},
     {3900, 25500}},
    {"nothing in the first hour however high: the renewal waits for its end",
     [](int t, int) { return mib(t < 1200 ? 400 : 4000); },
     3,
     {},
     {kHour}},
    {"an end of the process starts a new life with its own first hour",
     [](int t, int) { return mib(t < 1800 ? 400 : 1000); },
     6,
     {3000},
     {}},
    {"a small process that grows by 200 % but only 200 MiB renews nothing",
     step(100, 300),
     12,
     {},
     {}},
    {"a big process that grows by 400 MiB but only 20 % renews nothing",
     step(2000, 2400),
     12,
     {},
     {}},
    {"exactly half again is not yet more than the share", step(600, 900), 3, {}, {}},
    {"more than half again and more than the amount is due", step(600, 901), 3, {}, {3900}},
    {"exactly the amount above is not yet more than it", step(400, 656), 3, {}, {}},
    {"more than the amount and more than the share is due", step(400, 657), 3, {}, {3900}},
    {"one high sample in each window never trips: the lows decide",
     [](int t, int) { return mib(t % 300 == 120 ? 3000 : 500); },
     12,
     {},
     {}},
    {"falling below the settled low never asks for a renewal", step(600, 100), 12, {}, {}},
};

TEST(RenewalRule, JudgesTheLowsOfEachWindowAgainstTheSettledLow) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<int> times;
    for (const Renewal& renewal : run(c.memory, c.hours, c.ends)) times.push_back(renewal.at);
    EXPECT_EQ(times, c.renewals);
  }
}

TEST(RenewalRule, ReportsTheSettledLowAndTheWindowLowThatMadeItDue) {
  // Window k's low is its first sample, 400 + 5k MiB; window 0 is left out; 665 MiB in window
  // 53 is the first low more than 256 MiB above 405.
  const std::vector<Renewal> renewals =
      run([](int t, int renewed) { return mib(400 + (t - renewed) / 60.0); }, 5);
  ASSERT_EQ(renewals.size(), 1u);
  EXPECT_EQ(renewals[0].settled_mib, 405u);
  EXPECT_EQ(renewals[0].low_mib, 665u);
}

TEST(RenewalRule, HasNoSettledLowBeforeTheFirstHourIsOverNorWindowLowBeforeAWindowEnds) {
  const RenewalRule::Clock::time_point start{};
  RenewalRule rule(RenewalLimits{}, start);
  rule.sample(start + seconds(30), 500 * kMiB);
  EXPECT_FALSE(rule.window_low().has_value());
  rule.sample(start + seconds(300), 600 * kMiB);  // window 0 complete, left out
  EXPECT_EQ(rule.window_low(), 500 * kMiB);
  EXPECT_FALSE(rule.settled_low().has_value());
  rule.sample(start + seconds(600), 700 * kMiB);
  EXPECT_EQ(rule.settled_low(), 600 * kMiB);
  rule.restart(start + seconds(610));
  EXPECT_FALSE(rule.settled_low().has_value());
  EXPECT_FALSE(rule.window_low().has_value());
}

TEST(RenewalRule, TheProgramsLimitsLeaveADashboardsSwingAlone) {
  const RenewalLimits limits;
  // Real dashboards swing by up to 200 MiB.
  EXPECT_GT(limits.amount_bytes, 200 * kMiB);
  // What the environment's form asks of its figures holds for the program's own.
  EXPECT_GE(limits.window, limits.sample_period);
  EXPECT_GE(limits.settle_time, 2 * limits.window);
}

TEST(RenewalRule, NetdatasLiveDashboardAtAOneMinutePeriodRenewsNothing) {
  // The program's PSS (MiB) every 30 s while it showed netdata's live dashboard, playing, at a
  // one-minute period, from its sixth minute on: the engine's script heap climbs by up to 450 MiB
  // between one release of memory and the next, and the window lows stay within 45 MiB.
  static constexpr std::uint64_t kSeen[] = {884, 965,  1071, 956,  1081, 1156, 1147, 818, 863, 826,
                                            916, 944,  984,  1009, 1210, 1113, 1242, 843, 821, 881,
                                            910, 963,  1019, 1064, 1115, 1160, 1257, 841, 863, 904,
                                            959, 1006, 1084, 1102, 1183, 1195, 1285, 888, 863, 951,
                                            989, 1047, 1106, 1128, 1173, 1190, 1278, 874, 863, 964};
  constexpr int kCount = sizeof kSeen / sizeof kSeen[0];
  const auto renewals = run([](int t, int) { return kSeen[(t / 30) % kCount] * kMiB; }, 48);
  EXPECT_TRUE(renewals.empty()) << renewals.front().at;
}

struct Parsed {
  const char* text;
  int settle_s, period_s, window_s;
  unsigned share_percent;
  std::uint64_t amount_mib;
  int spacing_s;
};

TEST(RenewalLimits, AreReadFromSixWholeNumbers) {
  const Parsed kParsed[] = {
      {"3600,30,300,50,256,21600", 3600, 30, 300, 50, 256, 21600},
      // The end-to-end tests' figures: any growth at all, renewals 8 s apart.
      {"4,1,2,0,0,8", 4, 1, 2, 0, 0, 8},
      // The least the form takes: two windows of one period each.
      {"2,1,1,0,0,0", 2, 1, 1, 0, 0, 0},
      {"7200,60,600,1000,1024,86400", 7200, 60, 600, 1000, 1024, 86400},
  };
  for (const Parsed& p : kParsed) {
    SCOPED_TRACE(p.text);
    const std::optional<RenewalLimits> limits = parse_renewal_limits(p.text);
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(limits->settle_time, seconds(p.settle_s));
    EXPECT_EQ(limits->sample_period, seconds(p.period_s));
    EXPECT_EQ(limits->window, seconds(p.window_s));
    EXPECT_EQ(limits->share_percent, p.share_percent);
    EXPECT_EQ(limits->amount_bytes, p.amount_mib * kMiB);
    EXPECT_EQ(limits->spacing, seconds(p.spacing_s));
  }
}

TEST(RenewalLimits, AnythingElseIsRefused) {
  for (const char* text : {
           "",
           "120,30,12",                          // the earlier form of three figures
           "4,1,2,0,0",                          // five
           "4,1,2,0,0,8,9",                      // seven
           "4,0,2,0,0,8",                        // a period of 0
           "4,2,1,0,0,8",                        // a window shorter than the period
           "3,1,2,0,0,8",                        // a settle time of less than two windows
           "-4,1,2,0,0,8",                       // a sign
           "+4,1,2,0,0,8",                       // a sign
           "4,1,2,0,0,8x",                       // trailing text
           "4,1,2,0,0,8 ",                       // a trailing blank
           " 4,1,2,0,0,8",                       // a leading blank
           "4,1,2,,0,8",                         // an empty figure
           "4;1;2;0;0;8",                        // another separator
           "4,1,2,0.5,0,8",                      // a fraction
           "4,1,2,0,1073741825,8",               // more than 1 PiB
           "4,1,2,100001,0,8",                   // more than a thousandfold
           "4,1,2,0,0,1000000001",               // more than about 31 years
           "4,1,2,0,0,99999999999999999999999",  // more than a number holds
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_renewal_limits(text).has_value());
  }
}

}  // namespace
}  // namespace veloria::rules
