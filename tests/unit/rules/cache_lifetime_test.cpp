#include "rules/cache_lifetime.h"

#include <gtest/gtest.h>

namespace veloria::rules {
namespace {

struct Case {
  const char* cache_control;
  bool has_expires;
  bool named;
};

TEST(CacheLifetime, NamedByMaxAgeOrExpiresOnly) {
  const Case cases[] = {
      {"", false, false},
      {"", true, true},
      {"max-age=3600", false, true},
      {"public, max-age=60", false, true},
      {"MAX-AGE=60", false, true},
      {" max-age = 60 ", false, true},
      {"max-age=0", false, true},  // expired at once: the engine asks again by itself
      {"s-maxage=60", false, false},
      {"no-cache", false, false},
      {"private", false, false},
      {"max-agex=60", false, false},
      {"max-age", false, false},
      {"no-store", true, true},
      {"must-revalidate,max-age=10", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_its_own_lifetime(c.cache_control, c.has_expires), c.named)
        << "Cache-Control: " << c.cache_control << ", Expires " << c.has_expires;
  }
}

}  // namespace
}  // namespace veloria::rules
