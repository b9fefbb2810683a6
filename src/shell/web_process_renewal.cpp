/*
 * Samples the memory of the process tree on a timer and, once rule_ finds a renewal due, watches
 * the view's resource loads for a finished HTML document. That document leads to a question to the
 * page, and a yes to PageRecovery::renew(). The worker only measures: rule_, sampling_ and the
 * list of watched loads change on the UI thread, so they need no lock. The end of a web process,
 * whatever its cause, restarts the rule and stops the watching.
 */
#include "shell/web_process_renewal.h"

#include "shell/page_recovery.h"
#include "shell/process_memory.h"
#include "shell/ui_queue.h"
#include "shell/ui_thread.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace veloria::shell {
namespace {

// Frames exist only in the display view: the home and settings views have none.
constexpr char kDisplayViewShown[] = "document.querySelector('iframe') !== null";

constexpr double kMiB = 1024.0 * 1024.0;

bool is_framed_site(const char* uri) {
  return uri != nullptr &&
         (g_str_has_prefix(uri, "http://") != FALSE || g_str_has_prefix(uri, "https://") != FALSE);
}

}  // namespace

RenewalLimits WebProcessRenewal::limits_from_environment() {
  RenewalLimits limits;
  const char* text = std::getenv("VELORIA_RENEWAL_LIMITS");
  if (text == nullptr) return limits;
  long settle = 0, period = 0, margin = 0;
  char end = 0;
  // The last %c catches leftover text: "60,5,100" converts three values and passes, "60,5,100x"
  // converts four and "60,5" two, so both are ignored as a whole. A period of 0 would leave the
  // timer no pause between ticks.
  if (std::sscanf(text, "%ld,%ld,%ld%c", &settle, &period, &margin, &end) != 3 || settle < 0 ||
      period < 1 || margin < 0) {
    std::fprintf(stderr,
                 "veloria-display: VELORIA_RENEWAL_LIMITS ignored: not SETTLE_S,PERIOD_S,"
                 "MARGIN_MIB\n");
    return limits;
  }
  limits.settle_time = std::chrono::seconds(settle);
  limits.sample_period = std::chrono::seconds(period);
  // Widened before multiplying, so the product is formed in 64 bits: a margin of 100 gives
  // 104857600 bytes.
  limits.margin_bytes = static_cast<std::uint64_t>(margin) * 1024 * 1024;
  return limits;
}

WebProcessRenewal::WebProcessRenewal(WebKitWebView* view, PageRecovery& recovery, UiQueue& ui,
                                     RenewalLimits limits)
    : view_(view),
      recovery_(recovery),
      ui_(ui),
      rule_(limits, RenewalRule::Clock::now()),
      sampler_("memory-sample") {
  expect_ui_thread("WebProcessRenewal");
  terminated_handler_ =
      g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  timer_ =
      g_timeout_add_seconds(static_cast<guint>(limits.sample_period.count()), on_sample_time, this);
}

WebProcessRenewal::~WebProcessRenewal() {
  expect_ui_thread("~WebProcessRenewal");
  g_source_remove(timer_);
  g_signal_handler_disconnect(view_, terminated_handler_);
  // The handlers on watched resources carry this object too, and the list holds references to
  // those resources; both must be given up here.
  disarm();
  // A sample still being taken finds the queue closed and is dropped.
  sampler_.shutdown();
}

gboolean WebProcessRenewal::on_sample_time(gpointer data) {
  auto* self = static_cast<WebProcessRenewal*>(data);
  // One sample at a time: a tick that finds the last one still on its way is skipped, so slow
  // readings do not pile up behind each other.
  if (self->sampling_) return G_SOURCE_CONTINUE;
  self->sampling_ = true;
  // The result goes back through the queue because take_sample() changes state that belongs to the
  // UI thread.
  self->sampler_.submit([self, root = getpid()] {
    const std::uint64_t bytes = process_tree_pss(root);
    self->ui_.post([self, bytes] { self->take_sample(bytes); });
  });
  return G_SOURCE_CONTINUE;
}

void WebProcessRenewal::take_sample(std::uint64_t bytes) {
  expect_ui_thread("WebProcessRenewal::take_sample");
  sampling_ = false;
  rule_.sample(RenewalRule::Clock::now(), bytes);
  // The rule may stay due over several samples while no fitting moment comes; arm() then does
  // nothing.
  if (rule_.due()) arm();
}

void WebProcessRenewal::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                      gpointer data) {
  // Whatever ended it, the new process starts with a fresh settled level.
  auto* self = static_cast<WebProcessRenewal*>(data);
  self->rule_.restart(RenewalRule::Clock::now());
  // Loads and a question from the ended process say nothing about the new one.
  self->disarm();
}

void WebProcessRenewal::arm() {
  // A second connection would enter each resource twice and lose the id needed to disconnect the
  // first.
  if (resource_handler_ != 0) return;
  resource_handler_ =
      g_signal_connect(view_, "resource-load-started", G_CALLBACK(on_resource), this);
}

void WebProcessRenewal::disarm() {
  if (resource_handler_ != 0) g_signal_handler_disconnect(view_, resource_handler_);
  resource_handler_ = 0;
  forget_resources();
  display_check_.forget();
}

void WebProcessRenewal::forget_resources() {
  for (const auto& [resource, handler] : resources_) {
    // Disconnected before the reference is dropped, since that may free the resource.
    g_signal_handler_disconnect(resource, handler);
    g_object_unref(resource);
  }
  resources_.clear();
}

void WebProcessRenewal::on_resource(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                                    gpointer data) {
  auto* self = static_cast<WebProcessRenewal*>(data);
  if (!is_framed_site(webkit_web_resource_get_uri(resource))) return;
  const gulong handler = g_signal_connect(resource, "finished", G_CALLBACK(on_resource_done), self);
  // The reference keeps the pointer valid until the load finishes or the watching ends, whichever
  // comes first.
  self->resources_.emplace_back(WEBKIT_WEB_RESOURCE(g_object_ref(resource)), handler);
}

void WebProcessRenewal::on_resource_done(WebKitWebResource* resource, gpointer data) {
  auto* self = static_cast<WebProcessRenewal*>(data);
  for (auto it = self->resources_.begin(); it != self->resources_.end(); ++it) {
    if (it->first != resource) continue;
    g_signal_handler_disconnect(resource, it->second);
    self->resources_.erase(it);
    // The list held a reference; the signal's emitter holds its own until this handler returns.
    g_object_unref(resource);
    break;
  }
  // "finished" also follows a failed load, which may have no response; that counts as no document,
  // as does any type other than exactly text/html, such as an image or a script.
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  const char* type = response != nullptr ? webkit_uri_response_get_mime_type(response) : nullptr;
  const bool document = type != nullptr && std::strcmp(type, "text/html") == 0;
  // Once a framed page has arrived, the moment has come; the other loads need no more watching.
  if (!document || self->display_check_.pending()) return;
  // Only the loads gathered so far are dropped. The handler on the view stays connected, so after
  // a no the next framed document asks again.
  self->forget_resources();
  self->display_check_.ask(self->view_, kDisplayViewShown, [self](JSCValue* value) {
    // A missing value counts as no: without a clear yes the process is left running.
    self->on_display_checked(value != nullptr && jsc_value_to_boolean(value) != FALSE);
  });
}

void WebProcessRenewal::on_display_checked(bool display_shown) {
  // In the settings view (or the home view) the renewal waits for the display's next frame.
  if (!display_shown) return;

  // Both figures serve the message alone; the decision to renew was made when the sample came in.
  const std::uint64_t settled = rule_.settled_level().value_or(0);
  const std::uint64_t now = rule_.last_sample();
  std::fprintf(stderr,
               "veloria-display: the program's memory has grown from %.1f MiB to %.1f MiB since "
               "the page settled; renewing the web content process\n",
               static_cast<double>(settled) / kMiB, static_cast<double>(now) / kMiB);
  // Stops the watching before the renewal starts, so that loads of the returning page are not
  // taken for another moment to renew.
  disarm();
  recovery_.renew();
}

}  // namespace veloria::shell
