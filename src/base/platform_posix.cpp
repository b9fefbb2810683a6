/*
 * Answers the platform interface through GLib, POSIX calls and getrandom. The functions share no
 * state and need no order of calls.
 */
#include "base/platform.h"

#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veloria::base {
namespace {

// strerror_r comes in two flavours; these overloads pick the text out of either.
[[maybe_unused]] const char* error_text(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
// The GNU flavour may return a static string and leave the buffer untouched, so only its result
// counts.
[[maybe_unused]] const char* error_text(const char* result, const char*) {
  return result;
}

}  // namespace

bool system_random(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t filled = 0;
  while (filled < size) {
    // May deliver fewer bytes than asked or be interrupted by a signal; the loop then carries on
    // from `filled`.
    const ssize_t n = getrandom(bytes + filled, size - filled, 0);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

void name_this_thread(const std::string& name) {
  // A longer name would be refused with an error, not shortened.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string current_folder() {
  gchar* folder = g_get_current_dir();
  std::string result = folder;
  g_free(folder);
  return result;
}

std::string c_error_text(int error) {
  char buffer[256] = {};
  return error_text(::strerror_r(error, buffer, sizeof buffer), buffer);
}

long current_process_id() {
  return static_cast<long>(::getpid());
}

// Signal 0 only tests for existence. Zero and negative numbers would address process groups, so
// they are ruled out first.
bool process_running(long id) {
  // EPERM: it exists but belongs to someone else.
  return id > 0 && (::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
}

PathStyle system_path_style() {
  return PathStyle::posix;
}

}  // namespace veloria::base
