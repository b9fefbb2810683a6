// Small helpers for tests of code that moves work between threads.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace veloria::testing {

// Keeps a worker busy until opened, so that calls or jobs pile up behind it.
class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    open_cv_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    open_cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_cv_;
  bool open_ = false;
};

// Hands out tokens to put in jobs or replies and records on which thread each was released: in
// the program they own things (WebKit objects) that only the UI thread may release.
class ReleaseLog {
 public:
  std::shared_ptr<int> token() {
    return std::shared_ptr<int>(new int(0), [this](int* p) {
      delete p;
      std::lock_guard<std::mutex> lock(mutex_);
      released_on_.push_back(std::this_thread::get_id());
    });
  }
  std::vector<std::thread::id> released_on() {
    std::lock_guard<std::mutex> lock(mutex_);
    return released_on_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread::id> released_on_;
};

}  // namespace veloria::testing
