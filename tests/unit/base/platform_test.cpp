#include "base/platform.h"

#include "system.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

namespace veloria::base {
namespace {

TEST(SystemRandom, FillsEveryByteAndDiffersFromCallToCall) {
  std::array<unsigned char, 64> first{};
  std::array<unsigned char, 64> second{};
  ASSERT_TRUE(system_random(first.data(), first.size()));
  ASSERT_TRUE(system_random(second.data(), second.size()));
  // 512 random bits each: equal, or all zero, only by a fault.
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<unsigned char, 64>{}));
}

// Linux keeps 15 bytes of a name, Windows all of it.
TEST(NameThisThread, TheSystemsToolsSeeTheName) {
  const bool cut = veloria::testing::thread_name_limit() == 15;
  const struct {
    std::string name;
    std::string seen;
  } cases[] = {
      {"svc-store", "svc-store"},
      {"a-name-longer-than-fifteen", cut ? "a-name-longer-t" : "a-name-longer-than-fifteen"},
  };
  for (const auto& c : cases) {
    std::string seen;
    std::thread([&] {
      name_this_thread(c.name);
      seen = veloria::testing::current_thread_name();
    }).join();
    EXPECT_EQ(seen, c.seen);
  }
}

}  // namespace
}  // namespace veloria::base
