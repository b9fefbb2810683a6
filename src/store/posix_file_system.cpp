/*
 * Carries out the store's file operations as direct POSIX calls and hands most failures back as
 * errno values, which lets replace_file() and create_folders() treat EEXIST or ENOENT as ordinary
 * cases. During a save, the descriptor from create_new passes through set_permissions, write and
 * sync, and the caller owns it until close. Reading a file and flushing a folder open their own
 * descriptors and release them on every return path. One shared instance serves all callers and
 * keeps no state between calls.
 */
#include "store/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace veloria::store {
namespace {

// Closes a descriptor on scope exit.
class Descriptor {
 public:
  // Takes ownership of `fd`. A negative value from a failed open is accepted, and the destructor
  // then closes nothing.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  FileContent read(const std::string& path) override {
    FileContent content;
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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
    // The size only saves reallocations. The loop below reads until end of file, so a file that
    // grows meanwhile is still read to its end.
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
        // Drops what was read so far, so that a failed read cannot pass for a shorter file.
        content.bytes.clear();
        return content;
      }
      content.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    content.kind = FileContent::Kind::kRead;
    return content;
  }

  std::string follow_link(const std::string& path) override {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    // A dangling link fails here and yields `path` itself, so a later rename onto it replaces the
    // link.
    if (::realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
  }

  int stat(const std::string& path, Entry& entry) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    entry.folder = S_ISDIR(info.st_mode);
    entry.permissions = info.st_mode & 07777;
    return 0;
  }

  int make_folder(const std::string& path) override {
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
  }

  int create_new(const std::string& path, int& file) override {
    // O_EXCL makes the check and the creation one step: two savers can never open the same
    // temporary.
    file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return file >= 0 ? 0 : errno;
  }

  int set_permissions(int file, unsigned permissions) override {
    return ::fchmod(file, permissions) == 0 ? 0 : errno;
  }

  int write(int file, std::string_view bytes) override {
    // One call may take only part: if 4096 of 10000 bytes are written, the next round offers the
    // remaining 5904.
    while (!bytes.empty()) {
      const ssize_t written = ::write(file, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
  }

  int sync(int file) override { return ::fsync(file) == 0 ? 0 : errno; }

  // Close can be where a delayed write error shows.
  int close(int file) override { return ::close(file) == 0 ? 0 : errno; }

  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

  int sync_folder(const std::string& folder) override {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is copied from errno before `fd` is destroyed, so its close cannot change the
    // reported error.
    if (fd.get() < 0) return errno;
    // Some file systems cannot flush a folder and say so with EINVAL; the rename is then as
    // durable as that file system makes it.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    return 0;
  }

  std::vector<std::string> list_folder(const std::string& folder) override {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }
};

}  // namespace

FileSystem& posix_file_system() {
  // Built on the first call; C++ guarantees that threads arriving together still get one instance.
  static PosixFileSystem instance;
  return instance;
}

}  // namespace veloria::store
