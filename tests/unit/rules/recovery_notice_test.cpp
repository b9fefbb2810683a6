// The sentence standard error gets at a recovery, and the delay it announces.
#include "rules/recovery_notice.h"

#include <gtest/gtest.h>

#include <vector>

namespace veloria::rules {
namespace {

using std::chrono::milliseconds;

TEST(RecoveryNotice, NamesTheProcessHowItEndedWhatComesBackAndWhen) {
  struct Case {
    const char* process;
    const char* ended;
    const char* what;
    milliseconds delay;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"the web content process", "crashed", "the page", milliseconds(1000),
       "veloria-display: the web content process crashed; loading the page again in 1.0 s\n"},
      {"the site's web content process", "exceeded its memory limit", "the site",
       milliseconds(60000),
       "veloria-display: the site's web content process exceeded its memory limit; loading the "
       "site again in 60.0 s\n"},
      {"the web content process", "was ended by the program", "the page", milliseconds(1500),
       "veloria-display: the web content process was ended by the program; loading the page "
       "again in 1.5 s\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recovery_notice(c.process, c.ended, c.what, c.delay), c.expected) << c.expected;
  }
}

// The caller's brake is the one that counts: each announcement is one more ending.
TEST(RecoveryNotice, AnnouncesTheCallersBrakeDelays) {
  RecoveryBrake brake;
  std::vector<long> delays;
  for (int i = 0; i < 3; ++i) {
    delays.push_back(static_cast<long>(
        announce_recovery(brake, "the web content process", "crashed", "the page").count()));
  }
  EXPECT_EQ(delays, (std::vector<long>{1000, 2000, 4000}));
}

}  // namespace
}  // namespace veloria::rules
