// What the unit tests take from the system they run on, behind one interface, so that each test
// runs on every system the core is built for: each system's side is a file of its own
// (system_posix.cpp, system_windows.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace veloria::testing {

// The names of this process's threads as the system's tools see them (Linux: /proc's comm;
// Windows: the thread descriptions, through a snapshot of the process's threads).
std::vector<std::string> thread_names();
// The calling thread's name, as above.
std::string current_thread_name();
// The bytes of a thread's name that the system keeps (Linux 15); 0 when it keeps them all.
std::size_t thread_name_limit();

// The system's words for an error code, as the program reports them: "<text> (os error N)"; the
// code an errno value on POSIX, a Windows error code on Windows (FormatMessageW's text, which
// under Wine is Wine's).
std::string system_error_text(long code);

// Makes `link` a symbolic link to `target`; false when this system made none (Wine 8's
// CreateSymbolicLinkW answers success and leaves nothing), with `why` saying so.
bool make_symbolic_link(const std::string& target, const std::string& link, std::string& why);

// Holds a file open as a reader that does not share the file's deletion (as std::ifstream does
// on Windows), until release() or destruction. On POSIX an open file stands in nobody's way.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const;
  void release();

 private:
  void* handle_ = nullptr;  // a descriptor's number on POSIX, a HANDLE on Windows
  bool held_ = false;
};

void set_environment(const std::string& name, const std::string& value);

// The folder this test program is in.
std::string program_folder();
// A helper program of the tests' build (in tests/unit/helpers), `name` without the system's
// suffix.
std::string helper_program(const std::string& name);

// The number of a process that has ended: surely no process's now.
long ended_process_id();

// A program started for a test, its standard output coming back through a pipe. Killed and
// waited for when destroyed, if it still runs.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& arguments);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const;
  long id() const;
  // The next line it wrote, without its line break; "" once its output has ended.
  std::string read_line();
  // Ends it at once, as SIGKILL or TerminateProcess do: it runs no code of its own any more.
  void kill();
  // Waits for its end; true when kill() ended it.
  bool wait_killed();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace veloria::testing
