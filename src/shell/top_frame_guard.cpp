/*
 * Checks the address of the view's main document twice: when its response arrives, where a foreign
 * one is ignored before it can commit, and again at the commit, where recovery_ is asked to bring
 * the page back. Both handlers get the guard as their signal data and share report(), whose set of
 * addresses keeps a page that tries again and again from filling standard error.
 */
#include "shell/top_frame_guard.h"

#include "shell/page_recovery.h"
#include "shell/scheme_handler.h"
#include "shell/ui_thread.h"

#include <cstdio>

namespace veloria::shell {
namespace {

// Bounds the addresses remembered for the report: a page may try a new one at every tick.
constexpr std::size_t kReportedKept = 256;

}  // namespace

TopFrameGuard::TopFrameGuard(WebKitWebView* view, PageRecovery& recovery)
    : view_(view), recovery_(recovery) {
  expect_ui_thread("TopFrameGuard");
  gtk_drag_dest_unset(GTK_WIDGET(view_));
  policy_handler_ = g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  load_handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

TopFrameGuard::~TopFrameGuard() {
  // Both handlers carry this object as their data, so they must be gone before it is.
  expect_ui_thread("~TopFrameGuard");
  g_signal_handler_disconnect(view_, policy_handler_);
  g_signal_handler_disconnect(view_, load_handler_);
}

gboolean TopFrameGuard::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // Frames inside the page may load other sites; only the document of the whole window is judged.
  if (webkit_response_policy_decision_is_main_frame_main_resource(response) == FALSE) {
    return FALSE;
  }
  const char* uri =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  if (is_own_page(uri)) return FALSE;
  static_cast<TopFrameGuard*>(data)->report(uri, "refused");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void TopFrameGuard::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Earlier events still belong to a load that may be refused or redirected; from the commit on
  // the view's address is that of the new document.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (is_own_page(uri)) return;
  auto* self = static_cast<TopFrameGuard*>(data);
  self->report(uri, "replaced by the program's page");
  self->recovery_.bring_back();
}

void TopFrameGuard::report(const char* uri, const char* what) {
  const std::string address = uri != nullptr ? uri : "";
  // With 256 addresses held, the next call empties the set before it looks, so an address named
  // earlier can be named again.
  if (reported_.size() >= kReportedKept) reported_.clear();
  if (!reported_.insert(address).second) return;
  std::fprintf(stderr, "veloria-display: a framed page tried to show %s in the whole window; %s\n",
               address.c_str(), what);
}

}  // namespace veloria::shell
