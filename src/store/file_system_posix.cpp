/*
 * Carries out the store's file operations with POSIX calls, turning a failing errno into an
 * FsError or an IoStatus. A save takes its descriptor from create_new(), passes it through
 * set_permissions(), write() and sync(), and must give it back to close(); renames and the folder
 * flush then go by path. Descriptors opened inside read() and sync_folder() are closed by a scope
 * guard instead. The one shared instance has no fields, so its calls need no lock.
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

FsError error_of(int error) {
  return fs_error_of_errno(error);
}

// The result of a call that set errno when it failed.
FsResult result_of(bool succeeded) {
  if (succeeded) return std::nullopt;
  return error_of(errno);
}

// Closes a descriptor on scope exit.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same number twice, the second time perhaps a file another thread has
  // just opened.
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
    // The size is only a hint for the reservation: the loop below reads until end of file, so a
    // file that grows or shrinks meanwhile still works.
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
        // Drops what was read so far, so that a part is not taken for the whole file.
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
    // lstat() looks at the link itself, where stat() would already have followed it.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
  }

  FsResult stat(const std::string& path, Entry& entry) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return error_of(errno);
    entry.folder = S_ISDIR(info.st_mode);
    // Masks off the file type: a regular file's 0100644 becomes 0644.
    entry.permissions = info.st_mode & 07777;
    return std::nullopt;
  }

  FsResult make_folder(const std::string& path) override {
    return result_of(::mkdir(path.c_str(), 0777) == 0);
  }

  FsResult create_new(const std::string& path, int& file) override {
    // O_EXCL makes the check and the creation one step; create_temporary() relies on the resulting
    // EEXIST to try its next number.
    file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return result_of(file >= 0);
  }

  FsResult set_permissions(int file, unsigned permissions) override {
    // Unlike the mode given to open(), this one is not cut by the umask: 0664 stays 0664 under
    // 022.
    return result_of(::fchmod(file, permissions) == 0);
  }

  FsResult write(int file, std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(file, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return error_of(errno);
      }
      // A call may take only part: if 4096 of 10000 bytes were written, the next round starts at
      // the remaining 5904.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
  }

  FsResult sync(int file) override { return result_of(::fsync(file) == 0); }

  // Close can be where a delayed write error shows.
  FsResult close(int file) override { return result_of(::close(file) == 0); }

  FsResult rename(const std::string& from, const std::string& to) override {
    // No errno maps to `busy`, so rename_when_free() returns after its first try here.
    return result_of(::rename(from.c_str(), to.c_str()) == 0);
  }

  FsResult remove(const std::string& path) override {
    return result_of(::unlink(path.c_str()) == 0);
  }

  FsResult sync_folder(const std::string& folder) override {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return error_of(errno);
    // Some file systems cannot flush a folder and say so with EINVAL; the rename is then as
    // durable as that file system makes it.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return error_of(errno);
    return std::nullopt;
  }

  std::vector<std::string> list_folder(const std::string& folder) override {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
      // Copied because the next readdir() may overwrite the entry.
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }

  FsError not_a_folder() override { return error_of(ENOTDIR); }
};

}  // namespace

FileSystem& system_file_system() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace veloria::store
