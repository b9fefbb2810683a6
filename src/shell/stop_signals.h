// SIGTERM, SIGINT and SIGHUP end the program like closing its windows: they are taken from the
// main context (never in a signal handler) for as long as this object lives, which includes the
// teardown's waits, since they iterate the main context too. Once the program is exiting, a stop
// signal ends the process at once: an operator who asks again must not wait for a hung service.
// UI thread.
#pragma once

#include <glib.h>

#include <functional>

namespace veloria::shell {

class StopSignals {
 public:
  // `on_stop` runs for the first stop signal; the program is exiting from then on.
  explicit StopSignals(std::function<void()> on_stop);
  ~StopSignals();

  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The program is exiting without a signal (its windows were closed): the next stop signal
  // ends it at once.
  void exiting() { exiting_ = true; }

 private:
  static gboolean on_signal(gpointer data);

  std::function<void()> on_stop_;
  bool exiting_ = false;
  guint sources_[3] = {};
};

// Writes `line` and a newline to standard error, flushes the standard streams and ends the
// process with code 0 at once: no destructor runs, none of the program's nor of the C++ runtime,
// so nothing waits for a worker that may hang, and nothing a still-running worker uses is freed
// under it.
[[noreturn]] void end_process_at_once(const char* line);

}  // namespace veloria::shell
