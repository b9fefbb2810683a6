// Runs jobs after a delay on one timer thread of its own, a newer request for the same key
// replacing the pending one: the store's automatic saving after a burst of changes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace veloria::store {

class DebounceTimer {
 public:
  DebounceTimer() = default;
  // stop().
  ~DebounceTimer();

  DebounceTimer(const DebounceTimer&) = delete;
  DebounceTimer& operator=(const DebounceTimer&) = delete;

  // Arms `job` to run `delay` from now on the timer thread, replacing a pending job of the same
  // `key` (its delay starts again). The key is only compared; the caller keeps it unique while
  // the job is pending, for example by letting the job own the keyed object. Starts the thread on
  // first use. Does nothing after stop(). Thread-safe.
  void schedule(const void* key, std::chrono::milliseconds delay, std::function<void()> job);

  // Removes the pending job of `key` and returns it, or an empty function when none is pending.
  // A job already running is not affected. Thread-safe.
  std::function<void()> cancel(const void* key);

  // Drops every pending job, waits for a running one to end and joins the thread. Later calls
  // to schedule() are ignored. Thread-safe; must not be called from a job.
  void stop();

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::function<void()> job;
  };

  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<const void*, Pending> pending_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace veloria::store
