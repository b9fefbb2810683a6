// How much memory a process and everything it started take together: the proportional set size
// (PSS) that the kernel reports, which divides each shared page among the processes that map it,
// so that the engine's web, network and helper processes add up without counting their shared
// libraries twice. Reads /proc: blocking work, kept off the UI thread by its callers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veloria::rules {

// `root` and its descendants, `root` first; empty when `root` does not exist.
std::vector<pid_t> process_tree(pid_t root);

// The PSS of one process in bytes, or nothing when it cannot be read (it has ended).
std::optional<std::uint64_t> process_pss(pid_t pid);

// The sum of the PSS of `root` and its descendants, in bytes.
std::uint64_t process_tree_pss(pid_t root);

// The descendants of `root` (not `root` itself) whose command name, as the kernel keeps it (the
// first 15 characters of the executable's name), is `name`.
std::vector<pid_t> descendants_named(pid_t root, std::string_view name);

// The command name of a process, as above, or nothing when it does not exist.
std::optional<std::string> process_name(pid_t pid);

// The anonymous memory of a process that is resident in RAM (its own heap, stacks and private
// mappings; not its files, not shared memory), in bytes, or nothing when it cannot be read. The
// kernel keeps this count, so reading it costs the same whatever the process maps.
std::optional<std::uint64_t> anonymous_resident(pid_t pid);

// The same, read from the text of /proc/PID/status.
std::optional<std::uint64_t> anonymous_resident_in_status(std::string_view status);

}  // namespace veloria::rules
