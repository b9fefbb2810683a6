#include "rules/process_memory.h"

#include <gtest/gtest.h>
#include <signal.h>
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
    std::memset(memory.data(), 1, memory.size());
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
  close(pipe_ends[1]);
}

TEST(ProcessMemory, AProcessThatDoesNotExistHasNoTreeAndNoMemory) {
  // Above the kernel's largest process number (4194304).
  constexpr pid_t kNoSuchProcess = 5000000;
  EXPECT_TRUE(process_tree(kNoSuchProcess).empty());
  EXPECT_EQ(process_tree_pss(kNoSuchProcess), 0u);
  EXPECT_FALSE(process_pss(kNoSuchProcess).has_value());
}

}  // namespace
}  // namespace veloria::rules
