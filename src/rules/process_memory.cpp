/*
 * Adds up memory over a process tree read from /proc. One pass over the numeric entries files each
 * process under its parent, a breadth-first walk from the root collects the descendants, and their
 * PSS values are summed. Processes can end between these steps, so one that cannot be read is left
 * out or counts as zero instead of failing the whole sum.
 */
#include "rules/process_memory.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace veloria::rules {
namespace {

// The parent of `pid` from /proc/PID/stat. The command name in parentheses may itself hold
// spaces and parentheses, so the fields are read after its last ')'.
std::optional<pid_t> parent_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  const std::string::size_type name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  // For "42 (a) b) S 7" this leaves " S 7", which gives state S and parent 7.
  std::istringstream fields(line.substr(name_end + 1));
  char state = 0;
  long parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return static_cast<pid_t>(parent);
}

bool is_pid(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

}  // namespace

std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  bool root_seen = false;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      if (!is_pid(entry->d_name)) continue;
      const auto pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
      if (pid == root) root_seen = true;
      if (const std::optional<pid_t> parent = parent_of(pid)) children.emplace(*parent, pid);
    }
    closedir(proc);
  }
  std::vector<pid_t> tree;
  // Without this check, a root that does not exist would come back as a tree of one.
  if (!root_seen) return tree;
  tree.push_back(root);
  // The vector doubles as the queue and grows during the walk; an index stays valid when push_back
  // reallocates, where an iterator would not.
  for (std::size_t next = 0; next < tree.size(); ++next) {
    const auto [first, last] = children.equal_range(tree[next]);
    for (auto it = first; it != last; ++it) tree.push_back(it->second);
  }
  return tree;
}

std::optional<std::uint64_t> process_pss(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("Pss:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    std::uint64_t kib = 0;
    // The kernel reports units of 1024 bytes, so 5 becomes 5120.
    if (fields >> kib) return kib * 1024;
    return std::nullopt;
  }
  return std::nullopt;
}

std::uint64_t process_tree_pss(pid_t root) {
  std::uint64_t total = 0;
  for (const pid_t pid : process_tree(root)) total += process_pss(pid).value_or(0);
  return total;
}

}  // namespace veloria::rules
