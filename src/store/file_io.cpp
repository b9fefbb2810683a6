#include "store/file_io.h"

#include "store/file_system.h"

#include "base/paths.h"
#include "base/platform.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace veloria::store {
namespace {

IoStatus status_of(const FsResult& result) {
  return result ? IoStatus::From(*result) : IoStatus::Ok();
}

bool is(const FsResult& result, FsError::Kind kind) {
  return result && result->kind == kind;
}

std::string folder_of(const std::string& path) {
  return base::parent_folder(path, base::system_path_style());
}

std::string name_of(const std::string& path) {
  return base::last_component(path, base::system_path_style());
}

std::string inside(const std::string& folder, const std::string& name) {
  return base::join_path({folder, name}, base::system_path_style());
}

// Creates a new, empty temporary file beside `target`. Returns the error, or the open file in
// `file` and its name in `temp_path`.
FsResult create_temporary(FileSystem& fs, const std::string& target, std::string& temp_path,
                          int& file) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix =
      inside(folder_of(target),
             "." + name_of(target) + "." + std::to_string(base::current_process_id()) + "-");
  for (;;) {
    temp_path = prefix + std::to_string(counter++) + ".tmp";
    FsResult result = fs.create_new(temp_path, file);
    // A leftover of an earlier process with the same number: take the next name.
    if (!is(result, FsError::Kind::exists)) return result;
  }
}

// A rename tried again while another process holds the file (Windows), for up to a second.
FsResult rename_when_free(FileSystem& fs, const std::string& from, const std::string& to) {
  constexpr auto kPatience = std::chrono::seconds(1);
  constexpr auto kPause = std::chrono::milliseconds(10);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    FsResult result = fs.rename(from, to);
    if (!is(result, FsError::Kind::busy) || std::chrono::steady_clock::now() + kPause > deadline) {
      return result;
    }
    std::this_thread::sleep_for(kPause);
  }
}

// The process number in a temporary's name ".<name>.<pid>-<n>.tmp", or -1 when `entry` is not a
// temporary of the file `name`.
long temporary_owner(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  const std::string suffix = ".tmp";
  if (entry.size() <= prefix.size() + suffix.size() || entry.rfind(prefix, 0) != 0 ||
      entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return -1;
  }
  const std::string middle =
      entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  const std::size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return -1;
  for (std::size_t i = 0; i < middle.size(); ++i) {
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return -1;
  }
  if (dash > 9) return -1;  // no process number is that long
  return std::strtol(middle.substr(0, dash).c_str(), nullptr, 10);
}

}  // namespace

FsError fs_error_of_errno(int error) {
  FsError failure;
  failure.kind = error == EEXIST    ? FsError::Kind::exists
                 : error == ENOENT  ? FsError::Kind::missing
                 : error == ENOTDIR ? FsError::Kind::not_folder
                                    : FsError::Kind::other;
  failure.text = IoStatus::FromErrno(error).message();
  return failure;
}

IoStatus IoStatus::FromErrno(int error) {
  return IoStatus(base::c_error_text(error) + " (os error " + std::to_string(error) + ")");
}

int remove_stale_temporaries(FileSystem& fs, const std::string& path) {
  const std::string folder = folder_of(path);
  const std::string name = name_of(path);
  int removed = 0;
  for (const std::string& entry : fs.list_folder(folder)) {
    const long owner = temporary_owner(entry, name);
    if (owner < 0) continue;
    if (owner != base::current_process_id() && base::process_running(owner)) continue;
    if (!fs.remove(inside(folder, entry))) ++removed;
  }
  return removed;
}

IoStatus create_folders(FileSystem& fs, const std::string& folder) {
  FileSystem::Entry entry;
  if (!fs.stat(folder, entry)) {
    return entry.folder ? IoStatus::Ok() : IoStatus::From(fs.not_a_folder());
  }
  // Walk down from the top, creating what is missing; the root ("/", "C:\", a share) is there.
  const base::PathStyle style = base::system_path_style();
  const std::size_t root = base::path_root(folder, style).length;
  for (std::size_t end = root; end < folder.size(); ++end) {
    while (end < folder.size() && !base::is_separator(folder[end], style)) ++end;
    const std::string prefix = folder.substr(0, end);
    if (prefix.size() == root) continue;
    const FsResult made = fs.make_folder(prefix);
    if (!made) {
      // The new folder exists on the disk only once its parent's entries are flushed.
      if (IoStatus status = status_of(fs.sync_folder(folder_of(prefix))); !status.ok()) {
        return status;
      }
      continue;
    }
    if (!is(made, FsError::Kind::exists)) return IoStatus::From(*made);
    if (const FsResult there = fs.stat(prefix, entry)) return IoStatus::From(*there);
    if (!entry.folder) return IoStatus::From(fs.not_a_folder());
  }
  return IoStatus::Ok();
}

IoStatus replace_file(FileSystem& fs, const std::string& path, std::string_view bytes,
                      bool keep_backup, bool* backup_done) {
  const std::string target = fs.follow_link(path);
  const std::string folder = folder_of(target);
  if (IoStatus status = create_folders(fs, folder); !status.ok()) return status;

  std::string temp_path;
  int file = -1;
  if (const FsResult created = create_temporary(fs, target, temp_path, file)) {
    return IoStatus::From(*created);
  }

  IoStatus status = IoStatus::Ok();
  FileSystem::Entry old_file;
  if (!fs.stat(target, old_file)) {
    status = status_of(fs.set_permissions(file, old_file.permissions));
  }
  if (status.ok()) status = status_of(fs.write(file, bytes));
  if (status.ok()) status = status_of(fs.sync(file));
  if (const FsResult closed = fs.close(file); closed && status.ok()) {
    status = IoStatus::From(*closed);
  }
  if (status.ok() && keep_backup) {
    const std::string backup = target + ".bak";
    const FsResult moved = rename_when_free(fs, target, backup);
    if (!moved || is(moved, FsError::Kind::missing)) {
      if (backup_done) *backup_done = true;
      // The backup's rename must reach the disk before the new file's: a power cut that kept
      // only the second would lose the file that was never read.
      if (!moved) status = status_of(fs.sync_folder(folder));
    } else {
      status = IoStatus::From(*moved);
    }
  }
  if (status.ok()) status = status_of(rename_when_free(fs, temp_path, target));
  if (!status.ok()) {
    fs.remove(temp_path);
    return status;
  }
  return status_of(fs.sync_folder(folder));
}

}  // namespace veloria::store
