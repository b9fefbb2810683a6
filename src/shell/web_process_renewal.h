// Renews a window's web content process when the program's memory has crept up (see
// RenewalRule), at a moment the operator will hardly see: right after a framed page has finished
// loading in the display view, and never while the settings view is open. The process is ended
// through PageRecovery, which brings the page back as the operator left it.
//
// The memory is sampled on a worker thread (reading /proc may block) and the sample comes back
// to the UI thread through the UI queue. UI thread only; lives as long as its window, and is
// destroyed after the UI queue has closed.
#pragma once

#include "ipc/serial_executor.h"
#include "shell/page_question.h"
#include "shell/renewal_rule.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <vector>

namespace veloria::shell {

class PageRecovery;
class UiQueue;

class WebProcessRenewal {
 public:
  WebProcessRenewal(WebKitWebView* view, PageRecovery& recovery, UiQueue& ui, RenewalLimits limits);
  ~WebProcessRenewal();

  WebProcessRenewal(const WebProcessRenewal&) = delete;
  WebProcessRenewal& operator=(const WebProcessRenewal&) = delete;

  // The limits, with the settle time, sample period and margin taken from
  // VELORIA_RENEWAL_LIMITS ("SETTLE_S,PERIOD_S,MARGIN_MIB") when it is set: the end-to-end tests
  // shorten them there.
  static RenewalLimits limits_from_environment();

 private:
  static gboolean on_sample_time(gpointer data);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);
  static void on_resource(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                          gpointer data);
  static void on_resource_done(WebKitWebResource* resource, gpointer data);
  void on_display_checked(bool display_shown);
  void take_sample(std::uint64_t bytes);
  void arm();
  void disarm();
  void forget_resources();

  WebKitWebView* view_;
  PageRecovery& recovery_;
  UiQueue& ui_;
  RenewalRule rule_;
  ipc::SerialExecutor sampler_;
  guint timer_ = 0;
  bool sampling_ = false;
  gulong terminated_handler_ = 0;
  gulong resource_handler_ = 0;
  // Loads of the framed site being watched while a renewal is due.
  std::vector<std::pair<WebKitWebResource*, gulong>> resources_;
  // The display-view question asked of the page, if one is on its way.
  PageQuestion display_check_;
};

}  // namespace veloria::shell
