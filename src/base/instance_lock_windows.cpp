#include "base/instance_lock.h"

#include "base/paths.h"
#include "base/wide_text_windows.h"

#include <windows.h>

#include <cstdlib>

namespace veloria::base {
namespace {

// A byte-range lock on the first byte, taken through the file kept open: Windows drops it when
// the handle closes, which it does when the process ends, however it ends. The handle is not
// inherited by the programs the holder starts.
class WindowsInstanceLock : public InstanceLock {
 public:
  explicit WindowsInstanceLock(HANDLE file) : file_(file) {}
  ~WindowsInstanceLock() override { CloseHandle(file_); }

 private:
  HANDLE file_;
};

// Every missing folder on the way to `path`'s own; the system's error code, 0 on success.
DWORD make_parent_folders(const std::string& path) {
  const std::size_t root = path_root(path, PathStyle::windows).length;
  for (std::size_t end = root; end < path.size(); ++end) {
    while (end < path.size() && !is_separator(path[end], PathStyle::windows)) ++end;
    if (end == path.size()) break;  // the file itself
    if (end == root) continue;
    if (!CreateDirectoryW(wide_text(path.substr(0, end)).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return GetLastError();
    }
  }
  return 0;
}

long read_holder(HANDLE file) {
  char text[32] = {};
  DWORD length = 0;
  OVERLAPPED at = {};
  if (!ReadFile(file, text, sizeof text - 1, &length, &at) || length == 0) return 0;
  return std::strtol(text, nullptr, 10);
}

void write_holder(HANDLE file) {
  const std::string text = std::to_string(static_cast<long>(GetCurrentProcessId())) + "\r\n";
  // The lock covers a byte past any number written, so the holder's number stays readable to
  // the refused.
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return;
  DWORD written = 0;
  OVERLAPPED at = {};
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, &at);
}

// The locked byte lies far beyond the number in the file.
constexpr DWORD kLockedOffset = 0x7fffffff;

}  // namespace

LockAttempt take_instance_lock(const std::string& path) {
  LockAttempt attempt;
  if (const DWORD error = make_parent_folders(path); error != 0) {
    attempt.error = "cannot create the folder of " + path + ": " + windows_error_text(error);
    return attempt;
  }
  HANDLE file = CreateFileW(wide_text(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    attempt.error = "cannot open " + path + ": " + windows_error_text(GetLastError());
    return attempt;
  }
  OVERLAPPED at = {};
  at.Offset = kLockedOffset;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      attempt.outcome = LockAttempt::Outcome::held_elsewhere;
      attempt.holder = read_holder(file);
    } else {
      attempt.error = "cannot lock " + path + ": " + windows_error_text(error);
    }
    CloseHandle(file);
    return attempt;
  }
  write_holder(file);
  attempt.outcome = LockAttempt::Outcome::taken;
  attempt.lock = std::make_unique<WindowsInstanceLock>(file);
  return attempt;
}

}  // namespace veloria::base
