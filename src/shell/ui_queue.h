// Brings work from other threads to the UI thread: the services' workers hand over their answers
// and events here. Jobs run on the UI thread in the order posted, from the default main context.
//
// The queue belongs to one run of the application and is closed before the objects its jobs
// refer to are destroyed: close() runs what is still queued and refuses every later job, so no
// job outlives what it points at and none is ever released on another thread.
//
// Its UI-thread entry points check the thread in every build (check_ui_thread, a few per
// wake-up): the queue is built once, for the program and its tests alike.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

typedef struct _GSource GSource;

namespace veloria::shell {

class UiQueue {
 public:
  // UI thread, with the default main context.
  UiQueue();
  // close().
  ~UiQueue();

  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;

  // Queues `job`. Any thread. After close() the job is released at once, unrun, on the calling
  // thread, so it must not own anything that only the UI thread may release.
  void post(std::function<void()> job);

  // UI thread: runs every job queued so far, and those they queue.
  void drain();

  // UI thread: drain(), then refuse later jobs and detach from the main context.
  void close();

 private:
  static int dispatch(void* data);

  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool closed_ = false;
  GSource* source_ = nullptr;
};

}  // namespace veloria::shell
