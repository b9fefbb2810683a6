// How much memory a process and everything it started take together: the proportional set size
// (PSS) that the kernel reports, which divides each shared page among the processes that map it,
// so that the engine's web, network and helper processes add up without counting their shared
// libraries twice. Reads /proc: blocking work, kept off the UI thread by its callers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace veloria::rules {

// `root` and its descendants, `root` first; empty when `root` does not exist.
std::vector<pid_t> process_tree(pid_t root);

// The PSS of one process in bytes, or nothing when it cannot be read (it has ended).
std::optional<std::uint64_t> process_pss(pid_t pid);

// The sum of the PSS of `root` and its descendants, in bytes.
std::uint64_t process_tree_pss(pid_t root);

}  // namespace veloria::rules
