#include "rules/memory_ceiling.h"

#include "rules/process_memory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace veloria::rules {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr char kWatched[] = "veloria-watched";

// A child named `name` that touches `bytes` of anonymous memory, says so on `ready` and waits to
// be killed. Only system calls after the fork.
pid_t start_child(const char* name, std::size_t bytes, int ready) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_NAME, name);
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) _exit(1);
  std::memset(memory, 1, bytes);
  const char done = 'r';
  if (write(ready, &done, 1) != 1) _exit(1);
  for (;;) pause();
}

// Whether `pid` has ended (and is reaped) within `limit`.
bool ends_within(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(MemoryCeiling, EndsOnlyTheWatchedProcessesAboveTheCeiling) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t above = start_child(kWatched, 96 * kMiB, pipe_ends[1]);
  const pid_t below = start_child(kWatched, 8 * kMiB, pipe_ends[1]);
  const pid_t other = start_child("veloria-other", 96 * kMiB, pipe_ends[1]);
  ASSERT_GT(above, 0);
  ASSERT_GT(below, 0);
  ASSERT_GT(other, 0);
  // Only the children write: one that ends before it is ready ends the reads too.
  close(pipe_ends[1]);
  for (int i = 0; i < 3; ++i) {
    char ready = 0;
    ASSERT_EQ(read(pipe_ends[0], &ready, 1), 1);
  }
  EXPECT_FALSE(MemoryCeiling::ended_one_lately());
  // Each child also holds what it shares with the test since the fork (a sanitizer's runtime
  // holds tens of MiB): the ceiling lies halfway between the two watched children as measured.
  const std::optional<std::uint64_t> high = anonymous_resident(above);
  const std::optional<std::uint64_t> low = anonymous_resident(below);
  ASSERT_TRUE(high && low);
  ASSERT_GT(*high, *low + 64 * kMiB);
  const std::uint64_t ceiling_mib = (*high + *low) / 2 / kMiB;

  testing::internal::CaptureStderr();
  {
    MemoryCeiling ceiling(ceiling_mib * kMiB, getpid(), kWatched);
    EXPECT_TRUE(ends_within(above, std::chrono::seconds(10)));
    // One more check has passed the others by.
    std::this_thread::sleep_for(MemoryCeiling::kCheckPeriod * 2);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(MemoryCeiling::ended_one_lately());
  EXPECT_NE(said.find("above the ceiling of " + std::to_string(ceiling_mib) + " MiB; ending it"),
            std::string::npos)
      << said;
  EXPECT_EQ(waitpid(below, nullptr, WNOHANG), 0) << "a process below the ceiling was ended";
  EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0) << "a process of another name was ended";

  for (const pid_t pid : {below, other}) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(pipe_ends[0]);
}

TEST(MemoryCeiling, TheProgramsCeilingIsTwoGibibytesOrHalfTheMemory) {
  const std::uint64_t memory = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                               static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE));
  EXPECT_EQ(web_process_memory_ceiling(), std::min<std::uint64_t>(2048 * kMiB, memory / 2));
}

}  // namespace
}  // namespace veloria::rules
