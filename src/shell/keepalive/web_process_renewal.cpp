#include "shell/keepalive/web_process_renewal.h"

#include "rules/decimal_text.h"
#include "rules/process_memory.h"
#include "shell/keepalive/page_recovery.h"
#include "shell/ui_queue.h"
#include "shell/ui_thread.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace veloria::shell {
namespace {

// The page says which view it shows (page/src/App.vue sets data-view on its root element). Asked
// for the home view rather than the absence of the others: a page that shows something else, or
// has said nothing yet, is left alone.
constexpr char kHomeViewShown[] = "document.documentElement.dataset.view === 'home'";

constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

rules::RenewalLimits WebProcessRenewal::limits_from_environment() {
  const char* text = std::getenv("VELORIA_RENEWAL_LIMITS");
  if (text == nullptr) return {};
  if (auto limits = rules::parse_renewal_limits(text)) return *limits;
  std::fprintf(stderr,
               "veloria-display: VELORIA_RENEWAL_LIMITS ignored: not SETTLE_S,PERIOD_S,WINDOW_S,"
               "SHARE_PCT,AMOUNT_MIB,SPACING_S\n");
  return {};
}

WebProcessRenewal::WebProcessRenewal(WebKitWebView* view, PageRecovery& recovery,
                                     SiteRenewal renew_site, UiQueue& ui,
                                     rules::RenewalLimits limits)
    : view_(view),
      recovery_(recovery),
      renew_site_(std::move(renew_site)),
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

  // While a site view is there, the site's process holds the site: renewed at its next load.
  if (renew_site_()) {
    report("the site's web content process at its next load");
    rule_.renewed(rules::RenewalRule::Clock::now());
    return;
  }
  display_check_.ask(view_, kHomeViewShown, [this](JSCValue* value) {
    on_home_checked(value != nullptr && jsc_value_to_boolean(value) != FALSE);
  });
}

void WebProcessRenewal::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                      gpointer data) {
  // Whatever ended it, the new process starts a new life whose settled low is measured afresh;
  // the spacing goes on from the last renewal.
  auto* self = static_cast<WebProcessRenewal*>(data);
  self->rule_.restart(rules::RenewalRule::Clock::now());
  self->display_check_.forget();
}

void WebProcessRenewal::report(const char* what) {
  const std::uint64_t settled = rule_.settled_low().value_or(0);
  const std::uint64_t low = rule_.window_low().value_or(0);
  const long long window = rule_.limits().window.count();
  const bool minutes = window % 60 == 0;
  std::fprintf(stderr,
               "veloria-display: the program's memory (its lowest in the last %lld %s) has grown "
               "from %s MiB to %s MiB since it settled; renewing %s\n",
               minutes ? window / 60 : window,
               minutes ? (window == 60 ? "minute" : "minutes") : "s",
               rules::decimal_text(static_cast<double>(settled) / kMiB, 1).c_str(),
               rules::decimal_text(static_cast<double>(low) / kMiB, 1).c_str(), what);
}

void WebProcessRenewal::on_home_checked(bool home_shown) {
  // The display without a site view (its loads failing) or the settings view: the next sample
  // asks again.
  if (!home_shown) return;
  report("the page's web content process");
  rule_.renewed(rules::RenewalRule::Clock::now());
  recovery_.renew();
}

}  // namespace veloria::shell
