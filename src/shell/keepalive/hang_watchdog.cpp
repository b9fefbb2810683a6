/*
 * Times the answers to a small script and ends the process that leaves one open past the limit.
 * The timer drives it: a tick either asks a new question or measures the age of the open one.
 * Asking stops when the process ends and resumes with document_committed.
 */
#include "shell/keepalive/hang_watchdog.h"

#include "shell/ui_thread.h"

#include <cstdio>

namespace veloria::shell {

HangWatchdog::HangWatchdog(WebKitWebView* view, const char* process, const char* world)
    : view_(view), process_(process), world_(world) {
  expect_ui_thread("HangWatchdog");
  terminated_handler_ =
      g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  timer_ = g_timeout_add_seconds(static_cast<guint>(kProbePeriod.count()), on_tick, this);
}

HangWatchdog::~HangWatchdog() {
  expect_ui_thread("~HangWatchdog");
  g_source_remove(timer_);
  g_signal_handler_disconnect(view_, terminated_handler_);
}

gboolean HangWatchdog::on_tick(gpointer data) {
  auto* self = static_cast<HangWatchdog*>(data);
  if (!self->process_up_) return G_SOURCE_CONTINUE;
  // The clock starts only with a new question, so later ticks do not reset it. One asked at 0 s is
  // left alone at 4 s and ends the process at the first tick from 5 s on.
  if (!self->probe_.pending()) {
    self->asked_at_ = Clock::now();
    // An error (the page changed, the process ended) is an answer too: the limit is about silence.
    self->probe_.ask(
        self->view_, "0", [](JSCValue*) {}, self->world_);
    return G_SOURCE_CONTINUE;
  }
  if (Clock::now() - self->asked_at_ < kUnresponsiveLimit) return G_SOURCE_CONTINUE;
  std::fprintf(stderr, "veloria-display: %s stopped answering for %lld s; ending it\n",
               self->process_, static_cast<long long>(kUnresponsiveLimit.count()));
  // Cleared before the process is ended, so the same question cannot be timed out twice.
  self->probe_.forget();
  self->process_up_ = false;
  webkit_web_view_terminate_web_process(self->view_);
  return G_SOURCE_CONTINUE;
}

void HangWatchdog::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* self = static_cast<HangWatchdog*>(data);
  self->probe_.forget();
  self->process_up_ = false;
}

void HangWatchdog::document_committed() {
  process_up_ = true;
}

}  // namespace veloria::shell
