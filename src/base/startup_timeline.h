// A timeline of one start, for finding where its time goes. In a build configured with
// -DVELORIA_STARTUP_TIMELINE=ON (for benchmarks only) each mark is one line on standard error,
// "veloria-timeline MICROSECONDS WHAT [DETAIL]", the microseconds those of the steady clock
// (CLOCK_MONOTONIC, which bench/startup_timeline.py reads too). In every other build a mark
// is nothing. Any thread; also in the engine's processes (the site's request module).
#pragma once

#include <string_view>

#if VELORIA_STARTUP_TIMELINE
#include <unistd.h>

#include <chrono>
#include <string>
#endif

namespace veloria::base {

inline void timeline_mark([[maybe_unused]] std::string_view what,
                          [[maybe_unused]] std::string_view detail = {}) {
#if VELORIA_STARTUP_TIMELINE
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  std::string line = "veloria-timeline " + std::to_string(now.count()) + " ";
  line += what;
  if (!detail.empty()) {
    line += ' ';
    line += detail;
  }
  line += '\n';
  // One write, so that the lines of several threads and processes do not mix.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
#endif
}

}  // namespace veloria::base
