// Renews the web content processes of a window when the program's memory has crept up (see
// rules::RenewalRule), at moments the operator will hardly see and never with a load of its own.
// While the display shows the site, only the site's process is renewed, which holds the site: its
// next load, which the page's timer asks for anyway, starts in a process of its own, and the old
// process ends with the picture it replaces. The page's process is renewed only while the page
// says it shows its home view (the display off): its renewal loads the page again, which on the
// display would be an extra load of the site and restart the page's timer, and in the settings
// view would take the form from the operator's hands. It is ended through
// PageRecovery, which brings the page back as the operator left it. A renewal that cannot be done
// now is asked for again at the next sample.
//
// The memory is sampled on a worker thread (reading /proc may block) and the sample comes back
// to the UI thread through the UI queue. UI thread only; lives as long as its window, and is
// destroyed after the UI queue has closed.
#pragma once

#include "base/serial_executor.h"
#include "rules/renewal_rule.h"
#include "shell/bridge/page_question.h"
#include "shell/ui_guard.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>

namespace veloria::shell {

class PageRecovery;
class UiQueue;

class WebProcessRenewal {
 public:
  // Has the site's next load start a web content process of its own; false when no site view is
  // there to renew (SiteStage::renew_process, given by the window's owner).
  using SiteRenewal = std::function<bool()>;

  WebProcessRenewal(WebKitWebView* view, PageRecovery& recovery, SiteRenewal renew_site,
                    UiQueue& ui, rules::RenewalLimits limits);
  ~WebProcessRenewal();

  WebProcessRenewal(const WebProcessRenewal&) = delete;
  WebProcessRenewal& operator=(const WebProcessRenewal&) = delete;

  // The limits, taken from VELORIA_RENEWAL_LIMITS
  // ("SETTLE_S,PERIOD_S,WINDOW_S,SHARE_PCT,AMOUNT_MIB,SPACING_S") when it is set: the end-to-end
  // tests shorten them there.
  static rules::RenewalLimits limits_from_environment();

 private:
  static gboolean on_sample_time(gpointer data);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);
  void on_home_checked(bool home_shown);
  void take_sample(std::uint64_t bytes);
  // The line on standard error for a renewal of `what`.
  void report(const char* what);

  WebKitWebView* view_;
  PageRecovery& recovery_;
  const SiteRenewal renew_site_;
  UiQueue& ui_;
  rules::RenewalRule rule_;
  base::SerialExecutor sampler_;
  guint timer_ = 0;
  bool sampling_ = false;
  gulong terminated_handler_ = 0;
  // The home-view question asked of the page, if one is on its way.
  PageQuestion display_check_;
  // Last, so that it ends first: a sample on its way finds the renewal gone.
  UiGuard<WebProcessRenewal> guard_{this};
};

}  // namespace veloria::shell
