/*
 * Tracks a view's requests in flight and runs a callback once none has been open for the quiet
 * time, or at the limit. Tracking starts in the constructor, so requests begun before await()
 * count too. The quiet timer and the limit both end in done(), which stops everything before it
 * calls back, so the callback runs at most once.
 */
#include "shell/site/settle_wait.h"

#include <algorithm>
#include <utility>

namespace veloria::shell {

SettleWait::SettleWait(WebKitWebView* view) : view_(view) {
  started_handler_ =
      g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_started), this);
}

SettleWait::~SettleWait() {
  stop();
}

// May be called repeatedly. The zeroed handler id also marks the wait as stopped for good: await()
// then does nothing.
void SettleWait::stop() {
  if (started_handler_ != 0) g_signal_handler_disconnect(view_, started_handler_);
  started_handler_ = 0;
  for (WebKitWebResource* resource : in_flight_) {
    g_signal_handlers_disconnect_by_func(resource, reinterpret_cast<gpointer>(on_resource_finished),
                                         this);
    g_object_unref(resource);
  }
  in_flight_.clear();
  settled_ = nullptr;
  quiet_.cancel();
  limit_.cancel();
}

void SettleWait::await(std::chrono::milliseconds limit, std::function<void()> settled) {
  if (started_handler_ == 0 || settled_) return;  // stopped, or awaited already
  settled_ = std::move(settled);
  if (limit.count() <= 0) {
    done();
    return;
  }
  limit_.start(limit, [this] { done(); });
  // With requests still open, the last one to finish starts the quiet timer instead.
  if (in_flight_.empty()) await_quiet();
}

void SettleWait::await_quiet() {
  quiet_.start(kQuietTime, [this] { done(); });
}

void SettleWait::done() {
  // Moved out first, because stop() clears settled_ and the callback may destroy this object.
  std::function<void()> settled = std::move(settled_);
  stop();
  settled();  // may end the wait's owner
}

void SettleWait::on_resource_started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                                     gpointer data) {
  auto* self = static_cast<SettleWait*>(data);
  self->in_flight_.push_back(WEBKIT_WEB_RESOURCE(g_object_ref(resource)));
  // Emitted after "failed" too: every request ends with it.
  g_signal_connect(resource, "finished", G_CALLBACK(on_resource_finished), self);
  // A request started 400 ms into the quiet time cancels it; the full 500 ms begin again once
  // nothing is in flight.
  self->quiet_.cancel();
}

void SettleWait::on_resource_finished(WebKitWebResource* resource, gpointer data) {
  auto* self = static_cast<SettleWait*>(data);
  g_signal_handlers_disconnect_by_func(resource, reinterpret_cast<gpointer>(on_resource_finished),
                                       self);
  auto it = std::find(self->in_flight_.begin(), self->in_flight_.end(), resource);
  if (it != self->in_flight_.end()) {
    self->in_flight_.erase(it);
    g_object_unref(resource);
  }
  // Before await() has been called, finished requests are only taken off the list.
  if (self->settled_ && self->in_flight_.empty()) self->await_quiet();
}

}  // namespace veloria::shell
