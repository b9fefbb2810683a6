// Keeps the window's top frame on the program's own page. A framed site may try to take the
// whole window (a link or form aimed at _top, top.location set in a click handler, a link or
// file dropped on the window); the display must go on showing our page, which alone holds the
// refresh timer, Escape and the power button.
//
// Drops are not accepted at all. A top-level answer from anywhere but our own origin is refused
// before it replaces the page. Should another document commit in the top frame all the same (one
// that needs no answer, such as about:blank), the program's page is loaded again through the
// recovery path, so that it comes back as the operator left it. Each address is reported once
// on standard error. UI thread only; lives as long as its window.
#pragma once

#include <webkit2/webkit2.h>

#include <set>
#include <string>

namespace veloria::shell {

class PageRecovery;

class TopFrameGuard {
 public:
  TopFrameGuard(WebKitWebView* view, PageRecovery& recovery);
  ~TopFrameGuard();

  TopFrameGuard(const TopFrameGuard&) = delete;
  TopFrameGuard& operator=(const TopFrameGuard&) = delete;

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  void report(const char* uri, const char* what);

  WebKitWebView* view_;
  PageRecovery& recovery_;
  gulong policy_handler_ = 0;
  gulong load_handler_ = 0;
  std::set<std::string> reported_;
};

}  // namespace veloria::shell
