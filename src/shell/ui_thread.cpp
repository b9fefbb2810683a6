/*
 * Compares the calling thread's id with the one last marked, and ends the process on a mismatch.
 */
#include "shell/ui_thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace veloria::shell {
namespace {

// Until marked, it equals no running thread's id, so every check aborts.
std::atomic<std::thread::id> g_ui_thread{};

}  // namespace

void mark_ui_thread() {
  g_ui_thread = std::this_thread::get_id();
}

bool on_ui_thread() {
  return std::this_thread::get_id() == g_ui_thread.load();
}

void check_ui_thread(const char* what) {
  if (on_ui_thread()) return;
  std::fprintf(stderr, "veloria-display: %s called off the UI thread\n", what);
  std::abort();
}

}  // namespace veloria::shell
