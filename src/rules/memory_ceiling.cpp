#include "rules/memory_ceiling.h"

#include "rules/decimal_text.h"
#include "rules/process_memory.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace veloria::rules {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kCeilingBytes = 2048ull * 1024 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;

// This C library declares the pidfd calls without C linkage for C++: the system calls directly.
int open_pidfd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u));
}

bool kill_through(int pidfd) {
  return syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0u) == 0;
}

// When a ceiling last ended a process, in Clock's ticks; the lowest value for never.
std::atomic<Clock::rep> last_end{Clock::duration::min().count()};

}  // namespace

std::uint64_t web_process_memory_ceiling() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return kCeilingBytes;
  const std::uint64_t half =
      static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 2;
  return std::min(kCeilingBytes, half);
}

MemoryCeiling::MemoryCeiling(std::uint64_t ceiling_bytes, pid_t root, std::string name)
    : ceiling_(ceiling_bytes), root_(root), name_(std::move(name)), worker_("memory-ceiling") {
  worker_.schedule(this, kCheckPeriod, [this] { check(); });
}

MemoryCeiling::~MemoryCeiling() {
  worker_.shutdown();
}

bool MemoryCeiling::ended_one_lately() {
  const Clock::rep ended = last_end.load();
  if (ended == Clock::duration::min().count()) return false;
  return Clock::now() - Clock::time_point(Clock::duration(ended)) < kLately;
}

void MemoryCeiling::check() {
  for (const pid_t pid : descendants_named(root_, name_)) {
    const std::optional<std::uint64_t> bytes = anonymous_resident(pid);
    if (bytes && *bytes > ceiling_) end(pid, *bytes);
  }
  worker_.schedule(this, kCheckPeriod, [this] { check(); });
}

void MemoryCeiling::end(pid_t pid, std::uint64_t bytes) const {
  // The number may have passed to another process since the scan. Held by a pidfd, it cannot
  // pass any more while that process lives, so it is ended only if it is still what was seen.
  const int process = open_pidfd(pid);
  if (process < 0) return;
  const std::optional<std::string> name = process_name(pid);
  const std::optional<std::uint64_t> now = anonymous_resident(pid);
  if (name == name_ && now && *now > ceiling_ && kill_through(process)) {
    last_end.store(Clock::now().time_since_epoch().count());
    std::fprintf(stderr,
                 "veloria-display: a web content process held %s MiB, above the ceiling of "
                 "%s MiB; ending it\n",
                 decimal_text(static_cast<double>(std::max(bytes, *now)) / kMiB, 0).c_str(),
                 decimal_text(static_cast<double>(ceiling_) / kMiB, 0).c_str());
  }
  close(process);
}

}  // namespace veloria::rules
