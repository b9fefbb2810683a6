#include "store/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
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

// Closes a descriptor on scope exit unless released.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  // Closes now and reports the result: close can be where a delayed write error shows.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a symbolic link at `path` leads to; `path` itself when it is no link or leads nowhere.
std::string follow_link(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

IoStatus write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return IoStatus::FromErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return IoStatus::Ok();
}

IoStatus sync_folder(const std::string& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return IoStatus::FromErrno(errno);
  // Some file systems cannot flush a folder and say so with EINVAL; the rename is then as
  // durable as that file system makes it.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return IoStatus::FromErrno(errno);
  return IoStatus::Ok();
}

// Creates a new, empty temporary file beside `target`. Returns the descriptor (or -1 with errno
// set) and its name in `temp_path`.
int create_temporary(const std::string& target, std::string& temp_path) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix =
      folder_of(target) + "/." + name_of(target) + "." + std::to_string(::getpid()) + "-";
  for (;;) {
    temp_path = prefix + std::to_string(counter++) + ".tmp";
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A leftover of an earlier process with the same number: take the next name.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

}  // namespace

namespace {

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

int remove_stale_temporaries(const std::string& path) {
  const std::string folder = folder_of(path);
  const std::string name = name_of(path);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const long owner = temporary_owner(entry->d_name, name);
    if (owner < 0) continue;
    if (owner != static_cast<long>(::getpid()) && process_running(owner)) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

IoStatus IoStatus::FromErrno(int error) {
  char buffer[256] = {};
  const char* text = error_text(::strerror_r(error, buffer, sizeof buffer), buffer);
  return IoStatus(std::string(text) + " (os error " + std::to_string(error) + ")");
}

FileContent read_file(const std::string& path) {
  FileContent content;
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      content.kind = FileContent::Kind::kMissing;
    } else {
      content.kind = FileContent::Kind::kFailed;
      content.error = IoStatus::FromErrno(errno);
    }
    return content;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    content.bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      content.kind = FileContent::Kind::kFailed;
      content.error = IoStatus::FromErrno(errno);
      content.bytes.clear();
      return content;
    }
    content.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  content.kind = FileContent::Kind::kRead;
  return content;
}

IoStatus create_folders(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) ? IoStatus::Ok() : IoStatus::FromErrno(ENOTDIR);
  }
  // Walk down from the top, creating what is missing.
  std::size_t end = 0;
  while (end != std::string::npos) {
    end = folder.find('/', end + 1);
    const std::string prefix = folder.substr(0, end);
    if (prefix.empty()) continue;
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) return IoStatus::FromErrno(errno);
    if (::stat(prefix.c_str(), &info) != 0) return IoStatus::FromErrno(errno);
    if (!S_ISDIR(info.st_mode)) return IoStatus::FromErrno(ENOTDIR);
  }
  return IoStatus::Ok();
}

IoStatus replace_file(const std::string& path, std::string_view bytes, bool keep_backup,
                      bool* backup_done) {
  const std::string target = follow_link(path);
  const std::string folder = folder_of(target);
  if (IoStatus status = create_folders(folder); !status.ok()) return status;

  std::string temp_path;
  FileDescriptor fd(create_temporary(target, temp_path));
  if (fd.get() < 0) return IoStatus::FromErrno(errno);

  IoStatus status = IoStatus::Ok();
  struct stat old_file {};
  if (::stat(target.c_str(), &old_file) == 0 && ::fchmod(fd.get(), old_file.st_mode & 07777) != 0) {
    status = IoStatus::FromErrno(errno);
  }
  if (status.ok()) status = write_all(fd.get(), bytes);
  if (status.ok() && ::fsync(fd.get()) != 0) status = IoStatus::FromErrno(errno);
  if (fd.close() != 0 && status.ok()) status = IoStatus::FromErrno(errno);
  if (status.ok() && keep_backup) {
    const std::string backup = target + ".bak";
    if (::rename(target.c_str(), backup.c_str()) == 0 || errno == ENOENT) {
      if (backup_done) *backup_done = true;
    } else {
      status = IoStatus::FromErrno(errno);
    }
  }
  if (status.ok() && ::rename(temp_path.c_str(), target.c_str()) != 0) {
    status = IoStatus::FromErrno(errno);
  }
  if (!status.ok()) {
    ::unlink(temp_path.c_str());
    return status;
  }
  return sync_folder(folder);
}

}  // namespace veloria::store
