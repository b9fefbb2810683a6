// Moving work onto the UI thread (the thread that runs the GLib main loop).
//
// post() queues a job and returns at once; call() queues a job and waits for its result. Both may
// be called from any thread. After stop() (the loop has ended) post() drops jobs and call()
// answers std::nullopt without waiting, so worker threads never hang on a loop that is gone.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace veloria::shell {

class UiThread {
 public:
  // Queues `job` on the default main context. Jobs run in the order posted.
  static void post(std::function<void()> job);

  // Runs `job` on the UI thread and returns its result; runs it inline when called on the UI
  // thread itself.
  template <typename T>
  static std::optional<T> call(std::function<T()> job) {
    if (is_ui_thread()) return job();
    struct Slot {
      std::mutex mutex;
      std::condition_variable done;
      std::optional<T> value;
      bool finished = false;
    };
    auto slot = std::make_shared<Slot>();
    if (!post_or_refuse([slot, job = std::move(job)]() mutable {
          std::optional<T> value = job();
          std::lock_guard<std::mutex> lock(slot->mutex);
          slot->value = std::move(value);
          slot->finished = true;
          slot->done.notify_all();
        })) {
      return std::nullopt;
    }
    std::unique_lock<std::mutex> lock(slot->mutex);
    while (!slot->finished) {
      slot->done.wait_for(lock, std::chrono::milliseconds(50));
      if (!slot->finished && stopped()) return std::nullopt;
    }
    return std::move(slot->value);
  }

  // Marks the calling thread as the UI thread and the loop as running.
  static void start();
  // The loop has ended: later jobs are dropped and waiting callers released.
  static void stop();
  static bool stopped();
  static bool is_ui_thread();

 private:
  static bool post_or_refuse(std::function<void()> job);
};

}  // namespace veloria::shell
