// Ends a view's web content process when it has stopped answering for too long. A script without
// end holds its process: in the program's page the refresh timer, Escape and the power button are
// dead until that process goes, in the site's the picture is frozen. Ending it hands the view to
// its recovery (PageRecovery for the page, the site stage for the site), which brings it back,
// braked like any other end of the process.
//
// The engine notices an unresponsive process only when it waits for an answer (to input, say),
// and a wall screen gets no input; so the watchdog asks itself: once a second it runs an empty
// script in the view's document and times the answer. UI thread only; lives as long as its view.
#pragma once

#include "shell/bridge/page_question.h"

#include <webkit2/webkit2.h>

#include <chrono>

namespace veloria::shell {

class HangWatchdog {
 public:
  // A page's own script may legitimately hold the thread for a few seconds (a large chart, a
  // slow start); 5 s without an answer is no longer work but a hang, and the screen is frozen
  // all along.
  static constexpr std::chrono::seconds kUnresponsiveLimit{5};
  // Often enough to see a hang within a second of the limit; an empty script costs nothing.
  static constexpr std::chrono::seconds kProbePeriod{1};

  // Watches `view`, whose process is named `process` in the report on standard error. With
  // `world`, the probe runs in an isolated script world of that name, out of the page's sight.
  explicit HangWatchdog(WebKitWebView* view, const char* process = "the web content process",
                        const char* world = nullptr);
  ~HangWatchdog();

  HangWatchdog(const HangWatchdog&) = delete;
  HangWatchdog& operator=(const HangWatchdog&) = delete;

  // The view shows a new document: its process is up and is asked from now on. Called by the
  // view's owner, from its one place for the view's document changes.
  void document_committed();

 private:
  using Clock = std::chrono::steady_clock;

  static gboolean on_tick(gpointer data);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);

  WebKitWebView* view_;
  const char* process_;
  const char* world_;
  guint timer_ = 0;
  gulong terminated_handler_ = 0;
  // No process to ask between its end and the next page's commit.
  bool process_up_ = false;
  // The question on its way, if any, and when it was asked.
  PageQuestion probe_;
  Clock::time_point asked_at_{};
};

}  // namespace veloria::shell
