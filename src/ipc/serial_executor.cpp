/*
 * Runs queued jobs on one thread: submit() appends under the mutex, and run() takes from the front
 * until shutdown() has set the stop flag and the queue is empty.
 */
#include "ipc/serial_executor.h"

#include <pthread.h>

namespace veloria::ipc {

SerialExecutor::SerialExecutor(std::string thread_name) : thread_name_(std::move(thread_name)) {
  thread_ = std::thread([this] { run(); });
}

SerialExecutor::~SerialExecutor() {
  shutdown();
}

void SerialExecutor::submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void SerialExecutor::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void SerialExecutor::run() {
  // Linux keeps thread names to 15 characters.
  pthread_setname_np(pthread_self(), thread_name_.substr(0, 15).c_str());
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // An empty queue here means stopping_ is set, so jobs queued before shutdown() still run
      // first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs with the mutex released, so a job can itself call submit() without deadlocking.
    job();
  }
}

}  // namespace veloria::ipc
