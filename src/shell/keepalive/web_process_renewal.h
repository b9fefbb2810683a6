// Renews the web content processes of a window when the program's memory has crept up (see
// rules::RenewalRule), at moments the operator will hardly see. The site's process comes first: its
// next load starts in a process of its own and the old process ends with the picture it replaces
// (SiteStage::renew_process). Should the memory still be up once it has settled again, the page's
// process is renewed next, at once unless the settings view is open (then at a later sample); it
// is ended through PageRecovery, which brings the page back as the operator left it, while the
// site's view goes on showing. Then the site's again, and so on.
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

namespace veloria::shell {

class PageRecovery;
class SiteStage;
class UiQueue;

class WebProcessRenewal {
 public:
  WebProcessRenewal(WebKitWebView* view, PageRecovery& recovery, SiteStage& site, UiQueue& ui,
                    rules::RenewalLimits limits);
  ~WebProcessRenewal();

  WebProcessRenewal(const WebProcessRenewal&) = delete;
  WebProcessRenewal& operator=(const WebProcessRenewal&) = delete;

  // The limits, with the settle time, sample period and margin taken from
  // VELORIA_RENEWAL_LIMITS ("SETTLE_S,PERIOD_S,MARGIN_MIB") when it is set: the end-to-end tests
  // shorten them there.
  static rules::RenewalLimits limits_from_environment();

 private:
  static gboolean on_sample_time(gpointer data);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);
  void on_settings_checked(bool settings_shown);
  void take_sample(std::uint64_t bytes);
  // The line on standard error for a renewal of `what`.
  void report(const char* what);

  WebKitWebView* view_;
  PageRecovery& recovery_;
  SiteStage& site_;
  UiQueue& ui_;
  rules::RenewalRule rule_;
  base::SerialExecutor sampler_;
  guint timer_ = 0;
  bool sampling_ = false;
  gulong terminated_handler_ = 0;
  bool site_renewed_last_ = false;
  // The settings-view question asked of the page, if one is on its way.
  PageQuestion display_check_;
  // Last, so that it ends first: a sample on its way finds the renewal gone.
  UiGuard<WebProcessRenewal> guard_{this};
};

}  // namespace veloria::shell
