// A weak handle on a UI-thread object for the jobs that reach it later through the UI queue,
// posted from any thread: the job asks the handle whether the object still lives before it
// touches it, instead of relying on the object outliving the queue. The object ends on the UI
// thread and the job runs there, so the answer cannot change while the job runs.
#pragma once

#include <memory>

namespace veloria::shell {

template <typename T>
class UiGuard {
 public:
  using Weak = std::weak_ptr<T*>;

  explicit UiGuard(T* object) : alive_(std::make_shared<T*>(object)) {}
  UiGuard(const UiGuard&) = delete;
  UiGuard& operator=(const UiGuard&) = delete;

  // For the job to carry.
  Weak weak() const { return alive_; }

  // In the job, on the UI thread: the object, or nullptr once it has ended.
  static T* get(const Weak& weak) {
    const std::shared_ptr<T*> alive = weak.lock();
    return alive ? *alive : nullptr;
  }

 private:
  std::shared_ptr<T*> alive_;
};

}  // namespace veloria::shell
