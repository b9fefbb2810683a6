#include "base/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace veloria::base {
namespace {

// flock, not fcntl's record locks: a record lock would be dropped when any other descriptor of the
// same file closes in this process, and two descriptors of one process would not exclude each
// other. The descriptor is close-on-exec, so the engine's helper processes never hold the lock.
class PosixInstanceLock : public InstanceLock {
 public:
  explicit PosixInstanceLock(int fd) : fd_(fd) {}
  ~PosixInstanceLock() override { ::close(fd_); }

 private:
  int fd_;
};

// Every missing folder on the way to `path`'s own, mode 0700; errno's value, 0 on success.
int make_parent_folders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

long read_holder(int fd) {
  char text[32] = {};
  const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
  if (length <= 0) return 0;
  return std::strtol(text, nullptr, 10);
}

void write_holder(int fd) {
  const std::string text = std::to_string(static_cast<long>(::getpid())) + "\n";
  // What an earlier holder wrote goes first; a refused start reads at most a line being written,
  // and then names no holder.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
  }
}

}  // namespace

LockAttempt take_instance_lock(const std::string& path) {
  LockAttempt attempt;
  if (const int error = make_parent_folders(path); error != 0) {
    attempt.error = "cannot create the folder of " + path + ": " + std::strerror(error);
    return attempt;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    attempt.error = "cannot open " + path + ": " + std::strerror(errno);
    return attempt;
  }
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      attempt.outcome = LockAttempt::Outcome::held_elsewhere;
      attempt.holder = read_holder(fd);
    } else {
      attempt.error = "cannot lock " + path + ": " + std::strerror(error);
    }
    ::close(fd);
    return attempt;
  }
  write_holder(fd);
  attempt.outcome = LockAttempt::Outcome::taken;
  attempt.lock = std::make_unique<PosixInstanceLock>(fd);
  return attempt;
}

}  // namespace veloria::base
