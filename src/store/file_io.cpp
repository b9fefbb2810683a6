#include "store/file_io.h"

#include "store/file_system.h"

#include "base/paths.h"
#include "base/platform.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace veloria::store {
namespace {

// strerror_r comes in two flavours; these overloads pick the text out of either.
[[maybe_unused]] const char* error_text(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* error_text(const char* result, const char*) {
  return result;
}

IoStatus status_of(int error) {
  return error == 0 ? IoStatus::Ok() : IoStatus::FromErrno(error);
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

// Creates a new, empty temporary file beside `target`. Returns 0 or the error, the open file in
// `file` and its name in `temp_path`.
int create_temporary(FileSystem& fs, const std::string& target, std::string& temp_path, int& file) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix =
      inside(folder_of(target), "." + name_of(target) + "." + std::to_string(::getpid()) + "-");
  for (;;) {
    temp_path = prefix + std::to_string(counter++) + ".tmp";
    const int error = fs.create_new(temp_path, file);
    // A leftover of an earlier process with the same number: take the next name.
    if (error != EEXIST) return error;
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

bool process_running(long pid) {
  // EPERM: it exists but belongs to someone else.
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

IoStatus IoStatus::FromErrno(int error) {
  char buffer[256] = {};
  const char* text = error_text(::strerror_r(error, buffer, sizeof buffer), buffer);
  return IoStatus(std::string(text) + " (os error " + std::to_string(error) + ")");
}

int remove_stale_temporaries(FileSystem& fs, const std::string& path) {
  const std::string folder = folder_of(path);
  const std::string name = name_of(path);
  int removed = 0;
  for (const std::string& entry : fs.list_folder(folder)) {
    const long owner = temporary_owner(entry, name);
    if (owner < 0) continue;
    if (owner != static_cast<long>(::getpid()) && process_running(owner)) continue;
    if (fs.remove(inside(folder, entry)) == 0) ++removed;
  }
  return removed;
}

IoStatus create_folders(FileSystem& fs, const std::string& folder) {
  FileSystem::Entry entry;
  if (fs.stat(folder, entry) == 0) {
    return entry.folder ? IoStatus::Ok() : IoStatus::FromErrno(ENOTDIR);
  }
  // Walk down from the top, creating what is missing; the root ("/", "C:\", a share) is there.
  const base::PathStyle style = base::system_path_style();
  const std::size_t root = base::path_root(folder, style).length;
  for (std::size_t end = root; end < folder.size(); ++end) {
    while (end < folder.size() && !base::is_separator(folder[end], style)) ++end;
    const std::string prefix = folder.substr(0, end);
    if (prefix.size() == root) continue;
    const int error = fs.make_folder(prefix);
    if (error == 0) {
      // The new folder exists on the disk only once its parent's entries are flushed.
      if (IoStatus status = status_of(fs.sync_folder(folder_of(prefix))); !status.ok()) {
        return status;
      }
      continue;
    }
    if (error != EEXIST) return IoStatus::FromErrno(error);
    if (const int stat_error = fs.stat(prefix, entry); stat_error != 0) {
      return IoStatus::FromErrno(stat_error);
    }
    if (!entry.folder) return IoStatus::FromErrno(ENOTDIR);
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
  if (const int error = create_temporary(fs, target, temp_path, file); error != 0) {
    return IoStatus::FromErrno(error);
  }

  IoStatus status = IoStatus::Ok();
  FileSystem::Entry old_file;
  if (fs.stat(target, old_file) == 0) {
    status = status_of(fs.set_permissions(file, old_file.permissions));
  }
  if (status.ok()) status = status_of(fs.write(file, bytes));
  if (status.ok()) status = status_of(fs.sync(file));
  if (const int error = fs.close(file); error != 0 && status.ok()) {
    status = IoStatus::FromErrno(error);
  }
  if (status.ok() && keep_backup) {
    const std::string backup = target + ".bak";
    const int error = fs.rename(target, backup);
    if (error == 0 || error == ENOENT) {
      if (backup_done) *backup_done = true;
      // The backup's rename must reach the disk before the new file's: a power cut that kept
      // only the second would lose the file that was never read.
      if (error == 0) status = status_of(fs.sync_folder(folder));
    } else {
      status = IoStatus::FromErrno(error);
    }
  }
  if (status.ok()) status = status_of(fs.rename(temp_path, target));
  if (!status.ok()) {
    fs.remove(temp_path);
    return status;
  }
  return status_of(fs.sync_folder(folder));
}

}  // namespace veloria::store
