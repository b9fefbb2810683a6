#include "shell/keepalive/web_process_renewal.h"

#include "rules/decimal_text.h"
#include "rules/process_memory.h"
#include "shell/keepalive/page_recovery.h"
#include "shell/site/site_stage.h"
#include "shell/ui_queue.h"
#include "shell/ui_thread.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace veloria::shell {
namespace {

// Only the settings view has a form, which a renewal would take from the operator's hands.
constexpr char kSettingsViewShown[] = "document.querySelector('input') !== null";

constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

rules::RenewalLimits WebProcessRenewal::limits_from_environment() {
  const char* text = std::getenv("VELORIA_RENEWAL_LIMITS");
  if (text == nullptr) return {};
  if (auto limits = rules::parse_renewal_limits(text)) return *limits;
  std::fprintf(stderr,
               "veloria-display: VELORIA_RENEWAL_LIMITS ignored: not SETTLE_S,PERIOD_S,"
               "MARGIN_MIB\n");
  return {};
}

WebProcessRenewal::WebProcessRenewal(WebKitWebView* view, PageRecovery& recovery, SiteStage& site,
                                     UiQueue& ui, rules::RenewalLimits limits)
    : view_(view),
      recovery_(recovery),
      site_(site),
      ui_(ui),
      rule_(limits, rules::RenewalRule::Clock::now()),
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
  display_check_.forget();
  // A sample being taken is waited for here; its answer, queued, finds the renewal gone.
  sampler_.shutdown();
}

gboolean WebProcessRenewal::on_sample_time(gpointer data) {
  auto* self = static_cast<WebProcessRenewal*>(data);
  if (self->sampling_) return G_SOURCE_CONTINUE;
  self->sampling_ = true;
  // The sampler is joined before the renewal ends, so the queue is still there for the answer;
  // the renewal itself may have ended by the time the answer runs.
  self->sampler_.submit([&ui = self->ui_, weak = self->guard_.weak(), root = getpid()] {
    const std::uint64_t bytes = rules::process_tree_pss(root);
    ui.post([weak, bytes] {
      if (WebProcessRenewal* renewal = UiGuard<WebProcessRenewal>::get(weak)) {
        renewal->take_sample(bytes);
      }
    });
  });
  return G_SOURCE_CONTINUE;
}

void WebProcessRenewal::take_sample(std::uint64_t bytes) {
  expect_ui_thread("WebProcessRenewal::take_sample");
  sampling_ = false;
  rule_.sample(rules::RenewalRule::Clock::now(), bytes);
  if (!rule_.due() || display_check_.pending()) return;

  // The site's process, which every reload uses, is renewed first: its next load starts a
  // process of its own and the old one ends with the picture it replaces, so nothing is missed.
  // Should the memory still be up once that has settled, the page's process is renewed next.
  if (!site_renewed_last_ && site_.renew_process()) {
    report("the site's web content process at its next load");
    site_renewed_last_ = true;
    rule_.restart(rules::RenewalRule::Clock::now());
    return;
  }
  display_check_.ask(view_, kSettingsViewShown, [this](JSCValue* value) {
    on_settings_checked(value != nullptr && jsc_value_to_boolean(value) != FALSE);
  });
}

void WebProcessRenewal::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                      gpointer data) {
  // Whatever ended it, the new process starts with a fresh settled level.
  auto* self = static_cast<WebProcessRenewal*>(data);
  self->rule_.restart(rules::RenewalRule::Clock::now());
  self->display_check_.forget();
}

void WebProcessRenewal::report(const char* what) {
  const std::uint64_t settled = rule_.settled_level().value_or(0);
  const std::uint64_t now = rule_.last_sample();
  std::fprintf(stderr,
               "veloria-display: the program's memory has grown from %s MiB to %s MiB since "
               "it settled; renewing %s\n",
               rules::decimal_text(static_cast<double>(settled) / kMiB, 1).c_str(),
               rules::decimal_text(static_cast<double>(now) / kMiB, 1).c_str(), what);
}

void WebProcessRenewal::on_settings_checked(bool settings_shown) {
  // The form stays in the operator's hands; the next sample asks again.
  if (settings_shown) return;
  report("the page's web content process");
  site_renewed_last_ = false;
  recovery_.renew();
}

}  // namespace veloria::shell
