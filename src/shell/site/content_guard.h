// Keeps whatever a view's page asks for from putting a dialog or another window on the screen: a
// wall display has no one to answer it, and an unanswered alert() would hold the page that asked,
// the program's (its reload timer with it) or the site's.
//
// Script dialogs are answered at once as if dismissed (confirm() false, prompt() null, a page
// asking before it is left is left), printing and the file and colour choosers are refused,
// HTTP sign-in requests are cancelled, permission requests (notifications, location, camera …)
// are denied and notifications are dropped. New windows are already refused: the view answers no
// "create" and scripts may not open windows by themselves.
//
// Each kind is reported on standard error the first time it happens, then again at 10, 100,
// 1000 … times. For the program's page the counts start again with each of its documents; the
// site's views share theirs across loads, so a site that alerts at every load makes one line, not
// one a period.
// UI thread only; lives as long as its view.
#pragma once

#include "rules/report_count.h"

#include <webkit2/webkit2.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace veloria::shell {

class ContentGuard {
 public:
  // Stops watching.
  ~ContentGuard();

  ContentGuard(const ContentGuard&) = delete;
  ContentGuard& operator=(const ContentGuard&) = delete;

  enum class Kind : std::size_t {
    kAlert,
    kConfirm,
    kPrompt,
    kLeavePage,
    kPrint,
    kFileChooser,
    kColourChooser,
    kSignIn,
    kPermission,
    kNotification,
    kCount,
  };
  // How often each kind was refused.
  using Counts = std::array<rules::ReportCount, static_cast<std::size_t>(Kind::kCount)>;

  // Watches `view`. The counts start again with each new document of its top-level page
  // (document_committed); guards that share `counts` (the views of one site, each replaced by the
  // next) count together instead, and their owner starts them again.
  explicit ContentGuard(WebKitWebView* view, std::shared_ptr<Counts> counts = nullptr);

  // The view shows a new document. Called by the view's owner, from its one place for the view's
  // document changes.
  void document_committed();

 private:
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data);
  static gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer data);
  static gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                                  gpointer data);
  static gboolean on_colour_chooser(WebKitWebView* view, WebKitColorChooserRequest* request,
                                    gpointer data);
  static gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request,
                                  gpointer data);
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request,
                                gpointer data);
  static gboolean on_notification(WebKitWebView* view, WebKitNotification* notification,
                                  gpointer data);

  // Counts one refusal of `kind` and reports it when its count says so; `detail` is added to the
  // first report.
  void refused(Kind kind, const std::string& detail);

  WebKitWebView* view_;
  const bool shared_;
  std::shared_ptr<Counts> counts_;
  // Every handler the constructor connected, each disconnected with the guard.
  std::vector<gulong> handlers_;
};

}  // namespace veloria::shell
