// One worker thread that runs jobs one at a time: submitted jobs in submission order, and delayed
// jobs when they fall due, a newer delayed job for a key replacing the pending one. A service
// whose work blocks (file writes, launching programs) owns one, so that its calls take effect in
// the order made and never hold up the UI thread; its delayed jobs (the store's automatic saves)
// run on the same thread, in order with its calls.
//
// The thread starts with the first job, so a service that is never called costs no thread.
// Synchronisation is std::mutex and std::condition_variable throughout, which ThreadSanitizer
// sees.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace veloria::base {

class SerialExecutor {
 public:
  explicit SerialExecutor(std::string thread_name);
  // shutdown().
  ~SerialExecutor();

  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  // Queues a job. Thread-safe; jobs submitted after shutdown() are dropped.
  void submit(std::function<void()> job);

  // Runs `job` on the worker after every job already submitted and waits for it to end. Runs it
  // at once when called on the worker itself. An exception of `job` is thrown here. Returns
  // false, without running it, after shutdown().
  bool run_and_wait(std::function<void()> job);

  // Arms `job` to run `delay` from now, replacing a pending delayed job of the same `key` (its
  // delay starts again). The key is only compared; the caller keeps it unique while the job is
  // pending, for example by letting the job own the keyed object. Thread-safe; ignored after
  // shutdown().
  void schedule(const void* key, std::chrono::milliseconds delay, std::function<void()> job);

  // Removes the pending delayed job of `key` and returns it, or an empty function when none is
  // pending. A job already running is not affected. Thread-safe.
  std::function<void()> cancel(const void* key);

  // Drops every pending delayed job. Thread-safe.
  void cancel_all();

  // Runs the submitted jobs already queued, drops the delayed ones, stops accepting new jobs and
  // joins the thread. Thread-safe; from a job of this worker it only stops accepting.
  void shutdown();

  // Whether the calling thread is this worker.
  bool on_worker() const;

 private:
  struct Delayed {
    std::chrono::steady_clock::time_point due;
    std::function<void()> job;
  };

  // Starts the thread if it is not running; mutex_ held.
  void start_locked();
  void run();

  const std::string thread_name_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::map<const void*, Delayed> delayed_;
  bool stopping_ = false;
  std::thread thread_;
  std::thread::id worker_id_;
};

}  // namespace veloria::base
