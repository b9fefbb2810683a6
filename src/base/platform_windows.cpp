/*
 * Answers the platform interface through Win32, BCrypt and the C runtime. Text crosses between the
 * program's UTF-8 and Windows' UTF-16 in the thread name and the working folder; the functions
 * share no state.
 */
#include "base/platform.h"

#include "base/wide_text_windows.h"

#include <bcrypt.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

// kernel32 has exported it since Windows 10 1607; Debian 12's mingw-w64 headers do not declare it.
extern "C" __declspec(dllimport) HRESULT WINAPI
    SetThreadDescription(HANDLE thread, PCWSTR description);

namespace veloria::base {

bool system_random(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    // BCryptGenRandom takes a 32-bit count, so a larger size_t must be split: 2,500,000 bytes go
    // as 1,048,576 twice, then 402,848.
    const ULONG part = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 20));
    if (BCryptGenRandom(nullptr, bytes, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    bytes += part;
    size -= part;
  }
  return true;
}

void name_this_thread(const std::string& name) {
  SetThreadDescription(GetCurrentThread(), wide_text(name).c_str());
}

std::string current_folder() {
  // With no buffer the call returns the size needed, terminator included; on success the second
  // returns the length without it. For "C:\proj" that is 8, then 7.
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(length, L'\0');
  const DWORD written = GetCurrentDirectoryW(length, folder.data());
  // A result not below `length` means the folder's path grew between the calls.
  if (written == 0 || written >= length) return "C:\\";
  folder.resize(written);
  return utf8_text(folder);
}

std::string c_error_text(int error) {
  char buffer[256] = {};
  if (strerror_s(buffer, sizeof buffer, error) != 0) return "Unknown error";
  return buffer;
}

long current_process_id() {
  return static_cast<long>(GetCurrentProcessId());
}

bool process_running(long id) {
  if (id <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  // Refused: it exists but belongs to someone the program may not ask.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // An ended process can still be opened while someone holds a handle to it, so opening it is not
  // enough.
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

PathStyle system_path_style() {
  return PathStyle::windows;
}

}  // namespace veloria::base
