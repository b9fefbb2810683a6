#include "shell/ui_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace veloria::shell {
namespace {

std::atomic<bool> g_stopped{false};
std::thread::id g_ui_thread;

gboolean run_job(gpointer data) {
  auto* job = static_cast<std::function<void()>*>(data);
  if (!g_stopped.load()) (*job)();
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void UiThread::start() {
  g_ui_thread = std::this_thread::get_id();
  g_stopped = false;
}

void UiThread::stop() {
  g_stopped = true;
}

bool UiThread::stopped() {
  return g_stopped.load();
}

bool UiThread::is_ui_thread() {
  return std::this_thread::get_id() == g_ui_thread;
}

bool UiThread::post_or_refuse(std::function<void()> job) {
  if (g_stopped.load()) return false;
  // Always queued, also from the UI thread itself, so a job never runs inside its poster; sources
  // of one priority are dispatched in the order they were attached.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)), free_job);
  return true;
}

void UiThread::post(std::function<void()> job) {
  post_or_refuse(std::move(job));
}

}  // namespace veloria::shell
