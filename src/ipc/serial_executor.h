// One worker thread that runs submitted jobs one at a time, in submission order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace veloria::ipc {

class SerialExecutor {
 public:
  explicit SerialExecutor(std::string thread_name);
  // Runs every job already submitted, then joins the thread.
  ~SerialExecutor();

  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  // Queues a job. Thread-safe; jobs submitted after shutdown() are dropped.
  void submit(std::function<void()> job);

  // Runs the jobs already queued, stops accepting new ones and joins the thread.
  void shutdown();

 private:
  void run();

  std::string thread_name_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace veloria::ipc
