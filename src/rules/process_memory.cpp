#include "rules/process_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace veloria::rules {
namespace {

// A small file of /proc, read whole with plain system calls (the memory ceiling reads a few for
// each process of the program's tree once a second); nothing when it cannot be read.
std::optional<std::string> read_small(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(fd);
  if (got < 0) return std::nullopt;
  return text;
}

struct StatLine {
  std::string name;
  pid_t parent = 0;
};

// The command name and parent of `pid` from /proc/PID/stat. The name in parentheses may itself
// hold spaces and parentheses, so it ends at the last ')'.
std::optional<StatLine> read_stat(pid_t pid) {
  const std::optional<std::string> line = read_small("/proc/" + std::to_string(pid) + "/stat");
  if (!line) return std::nullopt;
  const std::string::size_type name_start = line->find('(');
  const std::string::size_type name_end = line->rfind(')');
  if (name_start == std::string::npos || name_end == std::string::npos || name_end < name_start) {
    return std::nullopt;
  }
  std::istringstream fields(line->substr(name_end + 1));
  char state = 0;
  long parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return StatLine{line->substr(name_start + 1, name_end - name_start - 1),
                  static_cast<pid_t>(parent)};
}

bool is_pid(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

// Every process of the machine with its stat line, keyed by its number.
std::map<pid_t, StatLine> all_processes() {
  std::map<pid_t, StatLine> processes;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      if (!is_pid(entry->d_name)) continue;
      const auto pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
      if (std::optional<StatLine> stat = read_stat(pid)) processes.emplace(pid, std::move(*stat));
    }
    closedir(proc);
  }
  return processes;
}

// `root` and its descendants among `processes`, `root` first; empty when `root` is not there.
std::vector<pid_t> tree_of(pid_t root, const std::map<pid_t, StatLine>& processes) {
  std::vector<pid_t> tree;
  if (processes.count(root) == 0) return tree;
  std::multimap<pid_t, pid_t> children;
  for (const auto& [pid, stat] : processes) children.emplace(stat.parent, pid);
  tree.push_back(root);
  for (std::size_t next = 0; next < tree.size(); ++next) {
    const auto [first, last] = children.equal_range(tree[next]);
    for (auto it = first; it != last; ++it) tree.push_back(it->second);
  }
  return tree;
}

// The children of `pid` from the lists the kernel keeps for each of its threads
// (/proc/PID/task/TID/children); empty when `pid` has ended, nothing when the kernel keeps no
// such lists.
std::optional<std::vector<pid_t>> children_of(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return std::vector<pid_t>{};
  std::vector<pid_t> children;
  bool listed = false;
  while (const dirent* entry = readdir(dir)) {
    if (!is_pid(entry->d_name)) continue;
    const std::optional<std::string> text = read_small(tasks + entry->d_name + "/children");
    if (!text) continue;  // a thread that has just ended, or no lists at all
    listed = true;
    std::istringstream numbers(*text);
    for (long child = 0; numbers >> child;) children.push_back(static_cast<pid_t>(child));
  }
  closedir(dir);
  if (!listed) return std::nullopt;
  return children;
}

// `root` and its descendants, `root` first, walked down through the children lists: a few reads
// for the program's tree, where a scan reads the stat of every process of the machine. Nothing
// when the kernel keeps no children lists.
std::optional<std::vector<pid_t>> tree_from_children(pid_t root) {
  std::vector<pid_t> tree{root};
  for (std::size_t next = 0; next < tree.size(); ++next) {
    const std::optional<std::vector<pid_t>> children = children_of(tree[next]);
    if (!children && next == 0) return std::nullopt;
    if (children) tree.insert(tree.end(), children->begin(), children->end());
  }
  if (tree.size() == 1 && !read_stat(root)) tree.clear();
  return tree;
}

}  // namespace

std::vector<pid_t> process_tree(pid_t root) {
  if (std::optional<std::vector<pid_t>> tree = tree_from_children(root)) return std::move(*tree);
  return tree_of(root, all_processes());
}

std::vector<pid_t> descendants_named(pid_t root, std::string_view name) {
  std::vector<pid_t> named;
  const std::vector<pid_t> tree = process_tree(root);
  for (std::size_t i = 1; i < tree.size(); ++i) {
    const std::optional<StatLine> stat = read_stat(tree[i]);
    if (stat && stat->name == name) named.push_back(tree[i]);
  }
  return named;
}

std::optional<std::string> process_name(pid_t pid) {
  std::optional<StatLine> stat = read_stat(pid);
  if (!stat) return std::nullopt;
  return std::move(stat->name);
}

std::optional<std::uint64_t> anonymous_resident_in_status(std::string_view status) {
  constexpr std::string_view kField = "RssAnon:";
  std::string_view::size_type at = 0;
  while (at < status.size()) {
    std::string_view::size_type end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    const std::string_view line = status.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, kField.size()) != kField) continue;
    std::istringstream fields{std::string(line.substr(kField.size()))};
    std::uint64_t kib = 0;
    std::string unit;
    if (!(fields >> kib >> unit) || unit != "kB") return std::nullopt;
    return kib * 1024;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> anonymous_resident(pid_t pid) {
  const std::optional<std::string> status = read_small("/proc/" + std::to_string(pid) + "/status");
  if (!status) return std::nullopt;
  return anonymous_resident_in_status(*status);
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
