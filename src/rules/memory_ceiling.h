// The ceiling on the memory of each web content process: a page that allocates without end is
// ended before it takes the machine's memory, and its recovery brings it back. Checked once a
// second, on a worker thread of its own, from the count the kernel keeps of each process's
// resident anonymous memory (anonymous_resident): the engine's own check at that rate parses every
// line of /proc/self/smaps on each web content process's main thread, about 8 ms a second for
// each process. The engine is told of the same ceiling and still checks it, rarely.
//
// A process ended here is reported by the engine as a crash; ended_one_lately() tells the
// reports it was the ceiling.
#pragma once

#include "base/serial_executor.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace veloria::rules {

// The program's ceiling for one web content process: 2 GiB, which a dashboard's page never comes
// near, or half the memory of a smaller machine.
std::uint64_t web_process_memory_ceiling();

class MemoryCeiling {
 public:
  static constexpr std::chrono::milliseconds kCheckPeriod{1000};
  // How long after an end here the engine's report of a crash is taken for it.
  static constexpr std::chrono::seconds kLately{5};

  // Watches the descendants of `root` whose command name is `name` (see descendants_named) and
  // ends any whose resident anonymous memory is above `ceiling_bytes`, with a line on standard
  // error. The first check comes one period from now.
  MemoryCeiling(std::uint64_t ceiling_bytes, pid_t root, std::string name);
  // Stops the checks; a check under way is waited for.
  ~MemoryCeiling();

  MemoryCeiling(const MemoryCeiling&) = delete;
  MemoryCeiling& operator=(const MemoryCeiling&) = delete;

  // Whether a ceiling of this program ended a process within the last kLately.
  static bool ended_one_lately();

 private:
  void check();
  void end(pid_t pid, std::uint64_t bytes) const;

  const std::uint64_t ceiling_;
  const pid_t root_;
  const std::string name_;
  base::SerialExecutor worker_;
};

}  // namespace veloria::rules
