#include "rules/process_memory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace veloria::rules {
namespace {

// A child that touches `bytes` of its own memory and then waits to be killed.
pid_t start_child(std::size_t bytes, int ready_pipe) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char> memory(bytes);
    if (!memory.empty()) std::memset(memory.data(), 1, memory.size());
    const char ready = 'r';
    if (write(ready_pipe, &ready, 1) != 1) _exit(1);
    for (;;) pause();
  }
  return pid;
}

TEST(ProcessMemory, TheTreeHoldsTheProcessAndItsChildrenAndAddsTheirMemory) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  constexpr std::size_t kChildBytes = 64u * 1024 * 1024;
  const pid_t child = start_child(kChildBytes, pipe_ends[1]);
  ASSERT_GT(child, 0);
  // Only the child writes: a child that ends before it is ready ends the read too.
  close(pipe_ends[1]);
  char ready = 0;
  ASSERT_EQ(read(pipe_ends[0], &ready, 1), 1);

  const std::vector<pid_t> tree = process_tree(getpid());
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree.front(), getpid());
  EXPECT_NE(std::find(tree.begin(), tree.end(), child), tree.end());

  const std::optional<std::uint64_t> own = process_pss(getpid());
  const std::optional<std::uint64_t> childs = process_pss(child);
  ASSERT_TRUE(own.has_value());
  ASSERT_TRUE(childs.has_value());
  EXPECT_GE(*childs, kChildBytes);
  // Shared pages are divided anew whenever another process maps or drops them (the tests run in
  // parallel), so the process's own share may move a little between the readings; a tree that
  // left the child out would fall short by the child's whole 64 MiB.
  constexpr std::uint64_t kShareDrift = 4u * 1024 * 1024;
  EXPECT_GE(process_tree_pss(getpid()) + kShareDrift, *own + kChildBytes);

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const std::vector<pid_t> after = process_tree(getpid());
  EXPECT_EQ(std::find(after.begin(), after.end(), child), after.end());
  EXPECT_FALSE(process_pss(child).has_value());
  close(pipe_ends[0]);
}

TEST(ProcessMemory, DescendantsAreFoundByNameWithTheirResidentAnonymousMemory) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  constexpr std::size_t kChildBytes = 32u * 1024 * 1024;
  // Named before the fork: the child inherits the name and only touches its memory.
  char own_name[16] = {};
  ASSERT_EQ(prctl(PR_GET_NAME, own_name), 0);
  ASSERT_EQ(prctl(PR_SET_NAME, "veloria-named"), 0);
  const pid_t named = start_child(kChildBytes, pipe_ends[1]);
  ASSERT_EQ(prctl(PR_SET_NAME, own_name), 0);
  const pid_t unnamed = start_child(0, pipe_ends[1]);
  ASSERT_GT(named, 0);
  ASSERT_GT(unnamed, 0);
  close(pipe_ends[1]);
  char ready = 0;
  ASSERT_EQ(read(pipe_ends[0], &ready, 1), 1);
  ASSERT_EQ(read(pipe_ends[0], &ready, 1), 1);

  EXPECT_EQ(descendants_named(getpid(), "veloria-named"), std::vector<pid_t>{named});
  EXPECT_EQ(process_name(named), std::optional<std::string>("veloria-named"));
  // The other child kept the test's own name: found, and the test itself is not.
  EXPECT_EQ(descendants_named(getpid(), own_name), std::vector<pid_t>{unnamed});
  const std::optional<std::uint64_t> resident = anonymous_resident(named);
  ASSERT_TRUE(resident.has_value());
  EXPECT_GE(*resident, kChildBytes);
  EXPECT_LT(*anonymous_resident(unnamed), kChildBytes);

  for (const pid_t pid : {named, unnamed}) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(descendants_named(getpid(), "veloria-named").empty());
  EXPECT_FALSE(anonymous_resident(named).has_value());
  close(pipe_ends[0]);
}

TEST(ProcessMemory, TheTreeReachesTheChildrenOfChildren) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  int ids[2];
  ASSERT_EQ(pipe(ids), 0);
  // A child that starts a grandchild, tells its number and waits.
  const pid_t child = fork();
  if (child == 0) {
    const pid_t grandchild = start_child(0, pipe_ends[1]);
    if (write(ids[1], &grandchild, sizeof grandchild) != sizeof grandchild) _exit(1);
    for (;;) pause();
  }
  ASSERT_GT(child, 0);
  close(pipe_ends[1]);
  close(ids[1]);
  char ready = 0;
  ASSERT_EQ(read(pipe_ends[0], &ready, 1), 1);
  pid_t grandchild = 0;
  ASSERT_EQ(read(ids[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));

  const std::vector<pid_t> tree = process_tree(getpid());
  EXPECT_NE(std::find(tree.begin(), tree.end(), child), tree.end());
  EXPECT_NE(std::find(tree.begin(), tree.end(), grandchild), tree.end());
  const std::vector<pid_t> below_child = process_tree(child);
  EXPECT_EQ(below_child, (std::vector<pid_t>{child, grandchild}));

  kill(grandchild, SIGKILL);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(pipe_ends[0]);
  close(ids[0]);
}

TEST(ProcessMemory, ResidentAnonymousMemoryIsReadFromTheStatusText) {
  const struct {
    const char* status;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"Name:\tWebKitWebProces\nVmRSS:\t  300000 kB\nRssAnon:\t  204800 kB\nRssFile:\t 1 kB\n",
       204800ull * 1024},
      {"RssAnon:\t0 kB", 0},
      // A kernel thread, or an ended process (a zombie), has no memory of its own.
      {"Name:\tkthreadd\nState:\tS (sleeping)\n", std::nullopt},
      {"RssAnon:\t12 MB\n", std::nullopt},
      {"RssAnon:\tmany kB\n", std::nullopt},
      {"XRssAnon:\t12 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(anonymous_resident_in_status(c.status), c.bytes) << c.status;
  }
}

TEST(ProcessMemory, AProcessThatDoesNotExistHasNoTreeAndNoMemory) {
  // Above the kernel's largest process number (4194304).
  constexpr pid_t kNoSuchProcess = 5000000;
  EXPECT_TRUE(process_tree(kNoSuchProcess).empty());
  EXPECT_EQ(process_tree_pss(kNoSuchProcess), 0u);
  EXPECT_FALSE(process_pss(kNoSuchProcess).has_value());
  EXPECT_TRUE(descendants_named(kNoSuchProcess, "veloria-named").empty());
  EXPECT_FALSE(anonymous_resident(kNoSuchProcess).has_value());
  EXPECT_FALSE(process_name(kNoSuchProcess).has_value());
}

}  // namespace
}  // namespace veloria::rules
