#include "base/platform.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <fstream>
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

std::string own_thread_name() {
  std::ifstream comm("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(NameThisThread, TheSystemsToolsSeeTheNameCutTo15Bytes) {
  const struct {
    std::string name;
    std::string seen;
  } cases[] = {{"svc-store", "svc-store"}, {"a-name-longer-than-fifteen", "a-name-longer-t"}};
  for (const auto& c : cases) {
    std::string seen;
    std::thread([&] {
      name_this_thread(c.name);
      seen = own_thread_name();
    }).join();
    EXPECT_EQ(seen, c.seen);
  }
}

}  // namespace
}  // namespace veloria::base
