#include "shell/ui_queue.h"

#include "shell/ui_thread.h"

#include <glib.h>

namespace veloria::shell {
namespace {

gboolean dispatch_source(GSource* source, GSourceFunc callback, gpointer data) {
  // Fires once per wake-up; post() arms it again.
  g_source_set_ready_time(source, -1);
  return callback(data);
}

GSourceFuncs g_queue_source_funcs = {nullptr, nullptr, dispatch_source, nullptr, nullptr, nullptr};

}  // namespace

UiQueue::UiQueue() {
  check_ui_thread("UiQueue::UiQueue");
  source_ = g_source_new(&g_queue_source_funcs, sizeof(GSource));
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  g_source_set_callback(source_, reinterpret_cast<GSourceFunc>(&UiQueue::dispatch), this, nullptr);
  g_source_set_name(source_, "veloria ui queue");
  g_source_attach(source_, nullptr);
}

UiQueue::~UiQueue() {
  close();
}

void UiQueue::post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  jobs_.push_back(std::move(job));
  // Thread-safe: wakes the main context. Under our lock, so close() cannot have destroyed the
  // source in between.
  g_source_set_ready_time(source_, 0);
}

int UiQueue::dispatch(void* data) {
  static_cast<UiQueue*>(data)->drain();
  return G_SOURCE_CONTINUE;
}

void UiQueue::drain() {
  check_ui_thread("UiQueue::drain");
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (jobs_.empty()) return;
      batch.swap(jobs_);
    }
    for (auto& job : batch) {
      job();
      job = nullptr;  // released here, on the UI thread
    }
  }
}

void UiQueue::close() {
  check_ui_thread("UiQueue::close");
  if (source_ == nullptr) return;
  drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
  }
  drain();
}

}  // namespace veloria::shell
