#include "base/serial_executor.h"

#include "base/platform.h"

#include <future>

namespace veloria::base {

SerialExecutor::SerialExecutor(std::string thread_name) : thread_name_(std::move(thread_name)) {}

SerialExecutor::~SerialExecutor() {
  shutdown();
}

void SerialExecutor::start_locked() {
  if (thread_.joinable() || stopping_) return;
  thread_ = std::thread([this] { run(); });
  worker_id_ = thread_.get_id();
}

bool SerialExecutor::on_worker() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Not thread_: shutdown() has taken it while the worker finishes the queue.
  return std::this_thread::get_id() == worker_id_;
}

void SerialExecutor::submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    start_locked();
  }
  ready_.notify_one();
}

bool SerialExecutor::run_and_wait(std::function<void()> job) {
  if (on_worker()) {
    job();
    return true;
  }
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back([&job, &done] {
      // An exception goes to the waiting caller: it must not end the worker, nor leave the
      // caller waiting for ever.
      try {
        job();
      } catch (...) {
        done.set_exception(std::current_exception());
        return;
      }
      done.set_value();
    });
    start_locked();
  }
  ready_.notify_one();
  finished.get();
  return true;
}

void SerialExecutor::schedule(const void* key, std::chrono::milliseconds delay,
                              std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    delayed_[key] = Delayed{std::chrono::steady_clock::now() + delay, std::move(job)};
    start_locked();
  }
  ready_.notify_one();
}

std::function<void()> SerialExecutor::cancel(const void* key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = delayed_.find(key);
  if (it == delayed_.end()) return {};
  std::function<void()> job = std::move(it->second.job);
  delayed_.erase(it);
  return job;
}

void SerialExecutor::cancel_all() {
  std::map<const void*, Delayed> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(delayed_);
  }
  // The jobs (and what they own) are released outside the lock.
}

void SerialExecutor::shutdown() {
  std::thread thread;
  std::map<const void*, Delayed> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    dropped.swap(delayed_);
    if (thread_.joinable() && std::this_thread::get_id() == worker_id_) return;
    thread = std::move(thread_);
  }
  ready_.notify_one();
  if (!thread.joinable()) return;
  thread.join();
  // A later thread may be given the same id.
  std::lock_guard<std::mutex> lock(mutex_);
  worker_id_ = std::thread::id();
}

void SerialExecutor::run() {
  name_this_thread(thread_name_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!jobs_.empty()) {
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // released before the lock is taken again
      lock.lock();
      continue;
    }
    if (stopping_) return;
    if (delayed_.empty()) {
      ready_.wait(lock);
      continue;
    }
    auto first = delayed_.begin();
    for (auto it = delayed_.begin(); it != delayed_.end(); ++it) {
      if (it->second.due < first->second.due) first = it;
    }
    if (std::chrono::steady_clock::now() < first->second.due) {
      // A copy: wait_until reads it again after waking, and cancel() may have freed the entry
      // meanwhile.
      const std::chrono::steady_clock::time_point due = first->second.due;
      ready_.wait_until(lock, due);
      continue;
    }
    std::function<void()> job = std::move(first->second.job);
    delayed_.erase(first);
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

}  // namespace veloria::base
