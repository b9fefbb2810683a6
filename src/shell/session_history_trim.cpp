#include "shell/session_history_trim.h"

#include "shell/scheme_handler.h"
#include "shell/ui_thread.h"

namespace veloria::shell {

SessionHistoryTrim::SessionHistoryTrim(WebKitWebView* view) : view_(view) {
  expect_ui_thread("SessionHistoryTrim");
  load_handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

SessionHistoryTrim::~SessionHistoryTrim() {
  expect_ui_thread("~SessionHistoryTrim");
  g_signal_handler_disconnect(view_, load_handler_);
}

void SessionHistoryTrim::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // Every load of the program's page (the launch, a recovery, a renewal) starts a new entry,
  // which is tied to the new document until it is replaced here.
  if (event != WEBKIT_LOAD_FINISHED || !is_own_page(webkit_web_view_get_uri(view))) return;
  WebKitWebViewSessionState* state = webkit_web_view_get_session_state(view);
  webkit_web_view_restore_session_state(view, state);
  webkit_web_view_session_state_unref(state);
}

}  // namespace veloria::shell
