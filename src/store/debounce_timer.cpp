#include "store/debounce_timer.h"

#include <pthread.h>

#include <utility>

namespace veloria::store {

DebounceTimer::~DebounceTimer() {
  stop();
}

void DebounceTimer::schedule(const void* key, std::chrono::milliseconds delay,
                             std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    pending_[key] = Pending{std::chrono::steady_clock::now() + delay, std::move(job)};
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

std::function<void()> DebounceTimer::cancel(const void* key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pending_.find(key);
  if (it == pending_.end()) return {};
  std::function<void()> job = std::move(it->second.job);
  pending_.erase(it);
  return job;
}

void DebounceTimer::stop() {
  std::thread thread;
  std::map<const void*, Pending> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    dropped.swap(pending_);
    thread = std::move(thread_);
  }
  wake_.notify_one();
  if (thread.joinable()) thread.join();
  // `dropped` is destroyed here, outside the lock: the jobs may own objects with their own locks.
}

void DebounceTimer::run() {
  pthread_setname_np(pthread_self(), "store-autosave");
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopped_) {
    if (pending_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto next = pending_.begin();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->second.due < next->second.due) next = it;
    }
    // A copy: wait_until reads the deadline while waiting, and the entry may be gone by then.
    const std::chrono::steady_clock::time_point due = next->second.due;
    if (std::chrono::steady_clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    std::function<void()> job = std::move(next->second.job);
    pending_.erase(next);
    lock.unlock();
    job();
    job = nullptr;  // release what the job owns before taking the lock again
    lock.lock();
  }
}

}  // namespace veloria::store
