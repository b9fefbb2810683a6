/*
 * Turns the end of the view's web content process into a scheduled load of address_. on_terminated
 * picks the wait, none for a renewal and the brake's delay otherwise, and pending_ holds the one
 * source that leads to on_delay_over. That load runs with flag_ registered, which stays until
 * document_loaded sees one of the program's own pages or the object is destroyed.
 */
#include "shell/keepalive/page_recovery.h"

#include "rules/recovery_notice.h"
#include "shell/bridge/own_page_script.h"
#include "shell/bridge/scheme_handler.h"
#include "shell/keepalive/process_end.h"
#include "shell/ui_thread.h"

#include <cstdio>

namespace veloria::shell {
namespace {

constexpr char kRecoveryFlagScript[] = "window.__veloriaRecovered = true;";

}  // namespace

PageRecovery::PageRecovery(WebKitWebView* view, std::string address)
    : view_(view), address_(std::move(address)) {
  expect_ui_thread("PageRecovery");
  terminated_handler_ =
      g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

PageRecovery::~PageRecovery() {
  expect_ui_thread("~PageRecovery");
  // A source left behind would call on_delay_over with a dangling pointer.
  if (pending_ != 0) g_source_remove(pending_);
  g_signal_handler_disconnect(view_, terminated_handler_);
  remove_flag();
}

void PageRecovery::renew() {
  expect_ui_thread("PageRecovery::renew");
  // Set before the call, because on_terminated reads it to tell this end from others.
  renewing_ = true;
  webkit_web_view_terminate_web_process(view_);
}

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  // Both must hold: a crash during a renewal, or an end through the API that renew() did not ask
  // for, takes the braked path and is counted.
  const bool renewed = self->renewing_ && reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API;
  self->renewing_ = false;
  if (renewed) {
    std::fprintf(stderr,
                 "veloria-display: the web content process was renewed; loading the page "
                 "again\n");
    if (self->pending_ != 0) g_source_remove(self->pending_);
    self->pending_ = g_idle_add(on_delay_over, self);
    return;
  }
  ++self->recoveries_;
  const std::chrono::milliseconds delay = rules::announce_recovery(
      self->brake_, "the web content process", termination_reason_text(reason), "the page");
  if (self->pending_ != 0) g_source_remove(self->pending_);
  self->pending_ = g_timeout_add(static_cast<guint>(delay.count()), on_delay_over, self);
}

gboolean PageRecovery::on_delay_over(gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  // Returning G_SOURCE_REMOVE destroys this source, so its id must not be removed again later.
  self->pending_ = 0;
  // Still set if the process ended again before the recovered page had loaded; the script is then
  // not added twice.
  if (self->flag_ == nullptr) {
    self->flag_ = own_page_script(kRecoveryFlagScript);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(self->view_),
                                           self->flag_);
  }
  webkit_web_view_load_uri(self->view_, self->address_.c_str());
  return G_SOURCE_REMOVE;
}

void PageRecovery::document_loaded() {
  // The flag has reached the recovered page once it has loaded; a later load is a launch again.
  // The end of another load (one the recovery load replaced) leaves it in place.
  if (shows_own_page(view_)) remove_flag();
}

void PageRecovery::remove_flag() {
  if (flag_ == nullptr) return;
  webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(view_), flag_);
  webkit_user_script_unref(flag_);
  flag_ = nullptr;
}

}  // namespace veloria::shell
