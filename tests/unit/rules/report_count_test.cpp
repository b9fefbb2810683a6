// Which repetitions of an event reach standard error.
#include "rules/report_count.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace veloria::rules
