// Which repetitions of an event reach standard error.
#include "rules/report_count.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace veloria::rules {
namespace {

TEST(ReportCount, TheFirstAndEveryPowerOfTen) {
  std::vector<unsigned long> reported;
  for (unsigned long count = 0; count <= 100000; ++count) {
    if (is_report_count(count)) reported.push_back(count);
  }
  EXPECT_EQ(reported, (std::vector<unsigned long>{1, 10, 100, 1000, 10000, 100000}));
}

// Each row: the count to start from, how many events are added, and at which counts add() says
// to report, each with whether first() holds there.
TEST(ReportCount, AddSaysWhichEventsToReportAndWhichIsTheFirst) {
  struct Case {
    const char* name;
    unsigned long so_far;
    int adds;
    std::vector<std::pair<unsigned long, bool>> reports;
  };
  const std::vector<Case> cases = {
      {"none yet", 0, 0, {}},
      {"the first, then the tenth", 0, 12, {{1, true}, {10, false}}},
      {"from nine: the tenth only", 9, 2, {{10, false}}},
      {"from one: nothing until the tenth", 1, 8, {}},
      {"from 99: the hundredth", 99, 1, {{100, false}}},
      {"from 999: the thousandth, then nothing", 999, 500, {{1000, false}}},
  };
  for (const Case& c : cases) {
    ReportCount count(c.so_far);
    std::vector<std::pair<unsigned long, bool>> reports;
    for (int i = 0; i < c.adds; ++i) {
      if (count.add()) reports.emplace_back(count.count(), count.first());
    }
    EXPECT_EQ(reports, c.reports) << c.name;
    EXPECT_EQ(count.count(), c.so_far + static_cast<unsigned long>(c.adds)) << c.name;
  }
}

TEST(ReportCount, AnArrayOfCountsStartsAgainWithFillZero) {
  std::array<ReportCount, 2> counts{};
  for (int i = 0; i < 5; ++i) counts[0].add();
  counts[1].add();
  counts.fill(0);
  EXPECT_EQ(counts[0].count(), 0u);
  EXPECT_EQ(counts[1].count(), 0u);
  EXPECT_TRUE(counts[0].add());
  EXPECT_TRUE(counts[0].first());
}

}  // namespace
}  // namespace veloria::rules
