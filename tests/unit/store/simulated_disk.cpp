/*
 * Keeps a small file system in memory that holds two views of itself: what a running program sees,
 * and what is sure to outlast a power cut. Operations change the first view at once; syncing a
 * file or a folder carries its content or its names over to the second, and until then name
 * changes wait in the folder's pending list. While recording is on, each successful operation
 * stores a copy of the whole state. after_power_cut takes such a state and builds the disks that
 * could be found afterwards, by keeping or dropping the unsynced parts in different combinations.
 */
#include "simulated_disk.h"

#include "base/paths.h"
#include "base/platform.h"

#include <cerrno>
#include <utility>

namespace veloria::store::testing {
namespace {

// As the POSIX side reports an errno value.
FsError failure(int error) {
  return fs_error_of_errno(error);
}

bool separator(char c) {
  return base::is_separator(c, base::system_path_style());
}

// Where the last component starts, less one; npos without a separator.
std::size_t last_separator(const std::string& path) {
  // The counter stays one ahead of the character it looks at, so it can stop at 0 without the
  // unsigned value wrapping. For "/a/b" the result is 2.
  for (std::size_t at = path.size(); at > 0; --at) {
    if (separator(path[at - 1])) return at - 1;
  }
  return std::string::npos;
}

// The disk's paths are absolute and separated as this system separates them.
std::vector<std::string> components(const std::string& path) {
  const base::PathStyle style = base::system_path_style();
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !base::is_separator(path[end], style)) ++end;
    // Empty parts are skipped: "/a//b/" gives a and b, and "/" gives nothing, which find resolves
    // to the root.
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Replays one name change on the names that survived. Earlier changes may have been dropped, so a
// name may be absent or belong to another node; it is erased only if it still points at the node
// the change was about.
void apply(std::map<std::string, int>& entries, const DiskState::Change& change) {
  using Kind = DiskState::Change::Kind;
  auto points_at_node = [&](const std::string& name) {
    auto it = entries.find(name);
    return it != entries.end() && it->second == change.node;
  };
  switch (change.kind) {
    case Kind::kLink:
      entries[change.name] = change.node;
      break;
    case Kind::kUnlink:
      if (points_at_node(change.name)) entries.erase(change.name);
      break;
    case Kind::kRename:
      if (points_at_node(change.name)) entries.erase(change.name);
      // The change carries the node itself, so the new name appears even when the creation of the
      // old name was lost.
      entries[change.to] = change.node;
      break;
  }
}

}  // namespace

SimulatedDisk::SimulatedDisk() {
  DiskState::Node root;
  root.folder = true;
  root.permissions = 0755;
  state_.nodes[0] = root;
}

// Creates what is missing and syncs each parent straight away, so no power cut can take these
// folders back. Call it before recording starts, since it uses the ordinary operations and they
// would be recorded as steps.
void SimulatedDisk::add_folders(const std::string& folder) {
  std::string parent = "/";
  std::string prefix;
  for (const std::string& part : components(folder)) {
    prefix += "/" + part;
    if (find(prefix) < 0) {
      make_folder(prefix);
      sync_folder(parent);
    }
    parent = prefix;
  }
}

void SimulatedDisk::add_file(const std::string& path, const std::string& bytes) {
  add_folders(path.substr(0, last_separator(path)));
  int file = -1;
  // The path must not exist yet: create_new refuses a name that is taken, and its result is not
  // looked at here.
  create_new(path, file);
  write(file, bytes);
  sync(file);
  close(file);
  // Syncing the file secured its bytes but not its name, which is stored in the folder.
  sync_folder(path.substr(0, last_separator(path)));
}

// Walks from the root, node 0, and returns the node's number or -1. A relative path, a missing
// name and a file used as a folder all give -1, so callers cannot tell them apart.
int SimulatedDisk::find(const std::string& path) const {
  if (path.empty() || !separator(path[0])) return -1;
  int node = 0;
  for (const std::string& part : components(path)) {
    const DiskState::Node& folder = state_.nodes.at(node);
    if (!folder.folder) return -1;
    auto it = folder.entries.find(part);
    if (it == folder.entries.end()) return -1;
    node = it->second;
  }
  return node;
}

int SimulatedDisk::parent_of(const std::string& path, std::string& name) const {
  const std::size_t slash = last_separator(path);
  // A path that ends in a separator has no last name to work with.
  if (slash == std::string::npos || slash + 1 == path.size()) return -1;
  name = path.substr(slash + 1);
  // For "/a" the part before the separator is empty, which find would reject, so the root is named
  // outright.
  const int parent = find(slash == 0 ? "/" : path.substr(0, slash));
  if (parent < 0 || !state_.nodes.at(parent).folder) return -1;
  return parent;
}

void SimulatedDisk::link(int folder, const std::string& name, int node) {
  DiskState::Node& parent = state_.nodes.at(folder);
  parent.entries[name] = node;
  // The name is visible from now on but can still be lost until sync_folder empties this list.
  parent.pending.push_back({DiskState::Change::Kind::kLink, name, "", node});
}

// Must come after the change, as the copy stands for the disk just after the operation. Operations
// that fail return earlier and leave no step.
void SimulatedDisk::record(const char* operation) {
  if (recording_) steps_.push_back({operation, state_});
}

FileContent SimulatedDisk::read(const std::string& path) {
  FileContent content;
  const int node = find(path);
  if (node < 0) return content;  // missing
  const DiskState::Node& file = state_.nodes.at(node);
  if (file.folder) {
    content.kind = FileContent::Kind::kFailed;
    content.error = IoStatus::FromErrno(EISDIR);
    return content;
  }
  content.kind = FileContent::Kind::kRead;
  // Unsynced bytes are returned too: a running program reads what it wrote, synced or not.
  content.bytes = file.data;
  return content;
}

FsResult SimulatedDisk::stat(const std::string& path, Entry& entry) {
  const int node = find(path);
  if (node < 0) return failure(ENOENT);
  entry.folder = state_.nodes.at(node).folder;
  entry.permissions = state_.nodes.at(node).permissions;
  return std::nullopt;
}

FsResult SimulatedDisk::make_folder(const std::string& path) {
  std::string name;
  const int parent = parent_of(path, name);
  if (parent < 0) return failure(ENOENT);
  if (state_.nodes.at(parent).entries.count(name) != 0) return failure(EEXIST);
  DiskState::Node folder;
  folder.folder = true;
  folder.permissions = 0755;
  // Numbers go up and are not reused, so a node number in a pending change cannot come to mean a
  // different file.
  const int node = state_.next_node++;
  state_.nodes[node] = folder;
  link(parent, name, node);
  record("make folder");
  return std::nullopt;
}

FsResult SimulatedDisk::create_new(const std::string& path, int& file) {
  std::string name;
  const int parent = parent_of(path, name);
  if (parent < 0) return failure(ENOENT);
  if (state_.nodes.at(parent).entries.count(name) != 0) return failure(EEXIST);
  const int node = state_.next_node++;
  state_.nodes[node] = DiskState::Node();
  link(parent, name, node);
  file = state_.next_file++;
  // The open file is tied to the node and not to the path, so it still reaches its content after a
  // rename.
  state_.open_files[file] = node;
  record("create");
  return std::nullopt;
}

FsResult SimulatedDisk::set_permissions(int file, unsigned permissions) {
  auto it = state_.open_files.find(file);
  if (it == state_.open_files.end()) return failure(EBADF);
  // Permissions have no unsynced version here: a change to them survives any cut.
  state_.nodes.at(it->second).permissions = permissions;
  record("permissions");
  return std::nullopt;
}

FsResult SimulatedDisk::write(int file, std::string_view bytes) {
  auto it = state_.open_files.find(file);
  if (it == state_.open_files.end()) return failure(EBADF);
  // Adds at the end and leaves synced_data alone. after_power_cut relies on this, since it expects
  // the synced bytes to be the start of the data.
  state_.nodes.at(it->second).data.append(bytes);
  record("write");
  return std::nullopt;
}

FsResult SimulatedDisk::sync(int file) {
  auto it = state_.open_files.find(file);
  if (it == state_.open_files.end()) return failure(EBADF);
  DiskState::Node& node = state_.nodes.at(it->second);
  node.synced_data = node.data;
  record("sync");
  return std::nullopt;
}

FsResult SimulatedDisk::close(int file) {
  // Closing syncs nothing; bytes written since the last sync can still be lost.
  if (state_.open_files.erase(file) == 0) return failure(EBADF);
  record("close");
  return std::nullopt;
}

FsResult SimulatedDisk::rename(const std::string& from, const std::string& to) {
  std::string from_name;
  std::string to_name;
  const int from_parent = parent_of(from, from_name);
  const int to_parent = parent_of(to, to_name);
  if (from_parent < 0 || to_parent < 0) return failure(ENOENT);
  if (from_parent != to_parent) return failure(EXDEV);  // the store renames within one folder only
  DiskState::Node& folder = state_.nodes.at(from_parent);
  auto it = folder.entries.find(from_name);
  if (it == folder.entries.end()) return failure(ENOENT);
  // Read before the erase, which invalidates the iterator.
  const int node = it->second;
  folder.entries.erase(it);
  folder.entries[to_name] = node;
  // One entry covers both the old and the new name, so a cut finds the rename done or not done,
  // and a file that was replaced is never missing in between.
  folder.pending.push_back({DiskState::Change::Kind::kRename, from_name, to_name, node});
  record("rename");
  return std::nullopt;
}

FsResult SimulatedDisk::remove(const std::string& path) {
  std::string name;
  const int parent = parent_of(path, name);
  if (parent < 0) return failure(ENOENT);
  DiskState::Node& folder = state_.nodes.at(parent);
  auto it = folder.entries.find(name);
  if (it == folder.entries.end()) return failure(ENOENT);
  const int node = it->second;
  folder.entries.erase(it);
  // The node stays in the table without this name, because a cut may undo the removal and bring
  // the name back.
  folder.pending.push_back({DiskState::Change::Kind::kUnlink, name, "", node});
  record("remove");
  return std::nullopt;
}

FsResult SimulatedDisk::sync_folder(const std::string& path) {
  const int node = find(path);
  if (node < 0) return failure(ENOENT);
  DiskState::Node& folder = state_.nodes.at(node);
  if (!folder.folder) return failure(ENOTDIR);
  folder.synced_entries = folder.entries;
  // Changes that are now lasting must leave the list, or after_power_cut would offer to drop them.
  folder.pending.clear();
  record("sync folder");
  return std::nullopt;
}

std::vector<std::string> SimulatedDisk::list_folder(const std::string& path) {
  std::vector<std::string> names;
  const int node = find(path);
  if (node < 0 || !state_.nodes.at(node).folder) return names;
  for (const auto& [name, child] : state_.nodes.at(node).entries) names.push_back(name);
  return names;
}

FsError SimulatedDisk::not_a_folder() {
  return failure(ENOTDIR);
}

// With n pending changes there are 2^n ways to keep some, times three if any file has unsynced
// bytes. In a save that replaces a file, the state after the write has one pending change and
// unsynced bytes, so 6 results; after the rename there are two changes and synced bytes, so 4.
std::vector<DiskState> SimulatedDisk::after_power_cut(const DiskState& state) {
  // The folders with unflushed changes, and every way of keeping some of them.
  std::vector<int> changed;
  std::size_t changes = 0;
  for (const auto& [id, node] : state.nodes) {
    if (!node.pending.empty()) {
      changed.push_back(id);
      changes += node.pending.size();
    }
  }
  bool unsynced_content = false;
  for (const auto& [id, node] : state.nodes) unsynced_content |= node.data != node.synced_data;
  std::vector<DiskState> results;
  // Each bit of kept stands for one pending change. With a creation and a rename waiting, kept = 2
  // drops the first and keeps the second: the file is found under its new name and the old name
  // never appears.
  for (std::size_t kept = 0; kept < (std::size_t{1} << changes); ++kept) {
    for (int content = 0; content < (unsynced_content ? 3 : 1); ++content) {
      DiskState after = state;
      after.open_files.clear();
      std::size_t bit = 0;
      for (int id : changed) {
        DiskState::Node& folder = after.nodes.at(id);
        for (const DiskState::Change& change : folder.pending) {
          // The bit moves on for dropped changes as well, which keeps bits and changes in step
          // across folders.
          if ((kept >> bit++) & 1) apply(folder.synced_entries, change);
        }
      }
      for (auto& [id, node] : after.nodes) {
        node.pending.clear();
        if (node.folder) {
          node.entries = node.synced_entries;
          continue;
        }
        // Content written since the last sync follows what was synced.
        std::string kept_data = node.synced_data;
        if (node.data.compare(0, node.synced_data.size(), node.synced_data) == 0) {
          const std::string unsynced = node.data.substr(node.synced_data.size());
          // Of 7 unsynced bytes the three variants keep 0, 3 or 7. One variant applies to all
          // files of a result.
          if (content == 1) kept_data += unsynced.substr(0, unsynced.size() / 2);
          if (content == 2) kept_data += unsynced;
        }
        // What came back counts as synced, so the result can serve as a fresh disk and be used
        // further.
        node.data = node.synced_data = kept_data;
      }
      results.push_back(std::move(after));
    }
  }
  return results;
}

}  // namespace veloria::store::testing
