// Brings a window's page back after its web content process has ended (a crash, the kernel's
// out-of-memory killer, the memory ceiling, the hang watchdog, a signal): after the brake's delay
// the page is loaded again, told that it is a recovery so that it restores the display as the
// operator left it instead of starting as at launch. Each recovery is reported once on standard
// error with its reason.
//
// The recovery flag is a user script, added for the one recovery load and removed when it has
// finished, and given to the program's own pages only: only the native side can set it, and no
// other page gets it. UI thread only; lives as long as its window.
#pragma once

#include "rules/recovery_brake.h"

#include <webkit2/webkit2.h>

#include <string>

namespace veloria::shell {

class PageRecovery {
 public:
  // Watches `view`, whose page is loaded from `address`.
  PageRecovery(WebKitWebView* view, std::string address);
  // Cancels a pending recovery and stops watching.
  ~PageRecovery();

  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // Ends the web content process on purpose and brings the page back at once: a planned
  // renewal is no crash, so it neither waits for the brake nor counts towards it.
  void renew();

  // The view has finished loading a document. Called by the view's owner, from its one place for
  // the view's document changes.
  void document_loaded();

  // The page's processes that ended other than by a renewal, each brought back, so far.
  unsigned long recoveries() const { return recoveries_; }

 private:
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer data);
  static gboolean on_delay_over(gpointer data);
  void remove_flag();

  WebKitWebView* view_;
  const std::string address_;
  rules::RecoveryBrake brake_;
  guint pending_ = 0;
  bool renewing_ = false;
  unsigned long recoveries_ = 0;
  WebKitUserScript* flag_ = nullptr;
  gulong terminated_handler_ = 0;
};

}  // namespace veloria::shell
