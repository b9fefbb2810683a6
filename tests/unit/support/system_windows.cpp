/*
 * Gives the tests the same functions on top of the Win32 API, converting text to wide strings on
 * the way in and to UTF-8 on the way out. Child builds one quoted command line, starts the program
 * with its standard output on a pipe, and keeps the process handle open until its destructor, so
 * that waiting and reading the exit code still work after the process has ended. kill sets an exit
 * code that wait_killed looks for.
 */
#include "system.h"

#include "base/wide_text_windows.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstdlib>
#include <cwchar>
#include <utility>

// Declared by newer headers than Debian 12's mingw-w64; kernel32 exports both.
extern "C" __declspec(dllimport) HRESULT WINAPI
    GetThreadDescription(HANDLE thread, PWSTR* description);

namespace veloria::testing {
namespace {

// The program's own conversions (base/wide_text_windows.h).
std::string utf8(const wchar_t* text) {
  return base::utf8_text(text, wcslen(text));
}

std::wstring wide(const std::string& text) {
  return base::wide_text(text);
}

std::string description_of(HANDLE thread) {
  PWSTR description = nullptr;
  std::string name;
  if (SUCCEEDED(GetThreadDescription(thread, &description)) && description != nullptr) {
    name = utf8(description);
  }
  // The text belongs to the caller, and LocalFree accepts the null left by a failed call.
  LocalFree(description);
  return name;
}

// The exit code kill() gives; a program of the tests never ends with it by itself.
constexpr UINT kKilledCode = 0xDEAD;

// One argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& argument) {
  // Backslashes are special only before a quote, so they are counted and written once the next
  // character is known. In a\"b one stands before a quote, which makes 1 * 2 + 1 = 3 and gives
  // "a\\\"b".
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, L'\\');
  return result + L"\"";
}

}  // namespace

std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  THREADENTRY32 entry;
  // Thread32First fails unless dwSize is set.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    // The snapshot holds the threads of the whole system, whatever process id is passed.
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    names.push_back(description_of(thread));
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return names;
}

std::string current_thread_name() {
  return description_of(GetCurrentThread());
}

std::size_t thread_name_limit() {
  return 0;
}

std::string system_error_text(long code) {
  return base::windows_error_text(static_cast<DWORD>(code));
}

bool make_symbolic_link(const std::string& target, const std::string& link, std::string& why) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(), kUnprivileged)) {
    why = system_error_text(static_cast<long>(GetLastError()));
    return false;
  }
  // These are the attributes of the link itself, so a link to a missing target passes as well.
  const DWORD attributes = GetFileAttributesW(wide(link).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    why = "CreateSymbolicLinkW answered success and made no link (Wine 8 does so)";
    return false;
  }
  return true;
}

HeldFile::HeldFile(const std::string& path) {
  // Without FILE_SHARE_DELETE others can read and write the file but not delete or rename it until
  // release.
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  held_ = file != INVALID_HANDLE_VALUE;
  handle_ = file;
}

HeldFile::~HeldFile() {
  release();
}

bool HeldFile::held() const {
  return held_;
}

void HeldFile::release() {
  if (held_) CloseHandle(static_cast<HANDLE>(handle_));
  held_ = false;
}

void set_environment(const std::string& name, const std::string& value) {
  _wputenv_s(wide(name).c_str(), wide(value).c_str());
}

std::string program_folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string text = utf8(std::wstring(path, length).c_str());
  return text.substr(0, text.find_last_of("\\/"));
}

std::string helper_program(const std::string& name) {
  return program_folder() + "\\..\\helpers\\" + name + ".exe";
}

long ended_process_id() {
  Child child(helper_program("veloria_test_helper"), {"exit"});
  // The result is not needed here, just the wait; it also clears running, so the destructor closes
  // the handles without terminating anything.
  child.wait_killed();
  return child.id();
}

struct Child::State {
  PROCESS_INFORMATION process = {};
  HANDLE output = nullptr;
  bool running = false;
  std::string buffered;
};

Child::Child(const std::string& program, const std::vector<std::string>& arguments)
    : state_(std::make_unique<State>()) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE write_end = nullptr;
  if (!CreatePipe(&state_->output, &write_end, &inherited, 0)) return;
  // Only the write end may pass to the child, so inheritance is taken back from the read end.
  SetHandleInformation(state_->output, HANDLE_FLAG_INHERIT, 0);
  std::wstring command_line = quoted(wide(program));
  for (const auto& argument : arguments) command_line += L" " + quoted(wide(argument));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // CreateProcessW may write into the command line, so it gets a modifiable buffer. TRUE lets the
  // child inherit the write end.
  state_->running = CreateProcessW(wide(program).c_str(), command_line.data(), nullptr, nullptr,
                                   TRUE, 0, nullptr, nullptr, &startup, &state_->process);
  // While this copy stayed open, read_line would keep waiting after the child's end instead of
  // meeting the end of the pipe.
  CloseHandle(write_end);
}

Child::~Child() {
  if (state_->running) {
    kill();
    wait_killed();
  }
  if (state_->output) CloseHandle(state_->output);
  if (state_->process.hProcess) CloseHandle(state_->process.hProcess);
  if (state_->process.hThread) CloseHandle(state_->process.hThread);
}

bool Child::started() const {
  return state_->running;
}

long Child::id() const {
  return static_cast<long>(state_->process.dwProcessId);
}

std::string Child::read_line() {
  for (;;) {
    const std::size_t end = state_->buffered.find('\n');
    if (end != std::string::npos) {
      std::string line = state_->buffered.substr(0, end);
      state_->buffered.erase(0, end + 1);
      // Text-mode output ends its lines with \r\n, so the \r left before the newline is dropped.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char part[256];
    DWORD got = 0;
    if (!ReadFile(state_->output, part, sizeof part, &got, nullptr) || got == 0) {
      return std::exchange(state_->buffered, std::string());
    }
    state_->buffered.append(part, got);
  }
}

void Child::kill() {
  TerminateProcess(state_->process.hProcess, kKilledCode);
}

bool Child::wait_killed() {
  WaitForSingleObject(state_->process.hProcess, INFINITE);
  state_->running = false;
  DWORD code = 0;
  // The code tells a killed process from one that ended by itself, since terminating an ended
  // process does not change its exit code.
  return GetExitCodeProcess(state_->process.hProcess, &code) && code == kKilledCode;
}

}  // namespace veloria::testing
