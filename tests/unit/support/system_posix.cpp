/*
 * Answers the tests' questions about threads, files and processes through /proc and POSIX calls.
 * Child runs a program with its standard output on a pipe: the constructor starts it, read_line
 * takes its output, and kill followed by wait_killed ends and reaps it. State carries the pid, the
 * read end and the bytes read ahead between these calls.
 */
#include "system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

extern char** environ;

namespace veloria::testing {

std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line)) names.push_back(line);
  }
  return names;
}

std::string current_thread_name() {
  std::ifstream comm("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::size_t thread_name_limit() {
  // Linux keeps 16 bytes for a thread name, the last of them a terminating zero.
  return 15;
}

std::string system_error_text(long code) {
  return std::string(std::strerror(static_cast<int>(code))) + " (os error " + std::to_string(code) +
         ")";
}

bool make_symbolic_link(const std::string& target, const std::string& link, std::string& why) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  why = error.message();
  return !error;
}

HeldFile::HeldFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  held_ = fd >= 0;
  handle_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
}

HeldFile::~HeldFile() {
  release();
}

bool HeldFile::held() const {
  return held_;
}

// Clearing held_ makes a second call harmless: the destructor calls this again, and by then the
// number may belong to another open file.
void HeldFile::release() {
  if (held_) ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(handle_)));
  held_ = false;
}

void set_environment(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::string program_folder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

std::string helper_program(const std::string& name) {
  return program_folder() + "/../helpers/" + name;
}

long ended_process_id() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and the buffered output copied from the parent.
  if (child == 0) ::_exit(0);
  // Reaping frees the id; until then the ended child would still count as an existing process.
  if (child > 0) ::waitpid(child, nullptr, 0);
  return static_cast<long>(child);
}

struct Child::State {
  pid_t pid = 0;
  int output = -1;
  bool running = false;
  std::string buffered;
};

Child::Child(const std::string& program, const std::vector<std::string>& arguments)
    : state_(std::make_unique<State>()) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int spawned =
      ::posix_spawn(&state_->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  // The parent's write end is closed by now, so read_line meets the end of the output when the
  // child's side closes, or at once if the spawn failed.
  state_->output = pipe_ends[0];
  state_->running = spawned == 0;
}

Child::~Child() {
  if (state_->running) {
    kill();
    wait_killed();
  }
  if (state_->output >= 0) ::close(state_->output);
}

bool Child::started() const {
  return state_->running;
}

long Child::id() const {
  return static_cast<long>(state_->pid);
}

std::string Child::read_line() {
  for (;;) {
    const std::size_t end = state_->buffered.find('\n');
    if (end != std::string::npos) {
      std::string line = state_->buffered.substr(0, end);
      state_->buffered.erase(0, end + 1);
      return line;
    }
    char part[256];
    const ssize_t got = ::read(state_->output, part, sizeof part);
    // At the end of the output or on an error the rest comes back as a last line: "ab\ncd" gives
    // "ab", then "cd", then empty strings. An empty line looks the same as the end.
    if (got <= 0) return std::exchange(state_->buffered, std::string());
    state_->buffered.append(part, static_cast<std::size_t>(got));
  }
}

void Child::kill() {
  ::kill(state_->pid, SIGKILL);
}

// waitpid can collect a child just once, so running is cleared and the destructor neither kills
// nor waits again. The result is false for a child that exited by itself before the signal.
bool Child::wait_killed() {
  int status = 0;
  const bool ended = ::waitpid(state_->pid, &status, 0) == state_->pid;
  state_->running = false;
  return ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace veloria::testing
