/*
 * Asks the web content process for an answer at a regular tick and ends it when the answer stays
 * away too long. One question is out at a time, held as a Probe shared with its callback, so a
 * late answer can tell whether anyone still waits for it. After the process has ended, asking
 * pauses until a load commits.
 */
#include "shell/hang_watchdog.h"

#include "shell/ui_thread.h"

#include <cstdio>

namespace veloria::shell {

// Shared between the watchdog and the answer's callback, which may come after the watchdog has
// gone or has given up on this question.
struct HangWatchdog::Probe {
  // Null once the watchdog has gone or dropped the question; on_answer checks it before touching
  // the watchdog.
  HangWatchdog* owner;
};

HangWatchdog::HangWatchdog(WebKitWebView* view) : view_(view) {
  expect_ui_thread("HangWatchdog");
  terminated_handler_ =
      g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  load_handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  timer_ = g_timeout_add_seconds(static_cast<guint>(kProbePeriod.count()), on_tick, this);
}

// The timer and handlers hold a plain pointer to this object. An answer still on its way is not
// cancelled, only cut off from it.
HangWatchdog::~HangWatchdog() {
  expect_ui_thread("~HangWatchdog");
  g_source_remove(timer_);
  g_signal_handler_disconnect(view_, terminated_handler_);
  g_signal_handler_disconnect(view_, load_handler_);
  forget_probe();
}

void HangWatchdog::forget_probe() {
  if (probe_) probe_->owner = nullptr;
  probe_.reset();
}

gboolean HangWatchdog::on_tick(gpointer data) {
  auto* self = static_cast<HangWatchdog*>(data);
  if (!self->process_up_) return G_SOURCE_CONTINUE;
  if (!self->probe_) {
    self->probe_ = std::make_shared<Probe>(Probe{self});
    self->asked_at_ = Clock::now();
    // The callback gets its own heap-allocated reference, which keeps the Probe alive even if the
    // watchdog is destroyed first.
    webkit_web_view_evaluate_javascript(self->view_, "0", -1, nullptr, nullptr, nullptr, on_answer,
                                        new std::shared_ptr<Probe>(self->probe_));
    return G_SOURCE_CONTINUE;
  }
  if (Clock::now() - self->asked_at_ < kUnresponsiveLimit) return G_SOURCE_CONTINUE;
  std::fprintf(stderr,
               "veloria-display: the web content process stopped answering for %lld s; "
               "ending it\n",
               static_cast<long long>(kUnresponsiveLimit.count()));
  // The question is dropped and asking stopped before the process is ended, so the next tick
  // neither reports the same hang again nor asks a process that is gone.
  self->forget_probe();
  self->process_up_ = false;
  webkit_web_view_terminate_web_process(self->view_);
  return G_SOURCE_CONTINUE;
}

void HangWatchdog::on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes back the reference made in on_tick, so it is freed on every path out.
  std::unique_ptr<std::shared_ptr<Probe>> probe(static_cast<std::shared_ptr<Probe>*>(data));
  // An error (the page changed, the process ended) is an answer too: the limit is about silence.
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value != nullptr) g_object_unref(value);
  HangWatchdog* self = (*probe)->owner;
  if (self != nullptr) self->forget_probe();
}

void HangWatchdog::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* self = static_cast<HangWatchdog*>(data);
  self->forget_probe();
  self->process_up_ = false;
}

void HangWatchdog::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Earlier load events do not count: only at the commit has the new document taken the place of
  // the old.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<HangWatchdog*>(data)->process_up_ = true;
}

}  // namespace veloria::shell
