// Keeps the engine's session history of a window from growing with every framed reload.
//
// The engine records each frame that ever existed in the page under the page's entry in the
// back-forward list, in the program's own process, and never drops a frame's record when the
// frame goes: the display creates a new frame at every tick, so that record grows by a few
// hundred bytes per reload for as long as the page lives (about 0.8 MiB per 1,000 reloads),
// and renewing the web content process does not reach it. Once the program's page has loaded,
// its entry is replaced by a copy of itself (the engine's session state, saved and restored):
// the copy is not tied to the live document, so the frames the page creates from then on are no
// longer recorded. The program never goes back or forward, so nothing is lost.
// UI thread only; lives as long as its window.
#pragma once

#include <webkit2/webkit2.h>

namespace veloria::shell {

class SessionHistoryTrim {
 public:
  explicit SessionHistoryTrim(WebKitWebView* view);
  ~SessionHistoryTrim();

  SessionHistoryTrim(const SessionHistoryTrim&) = delete;
  SessionHistoryTrim& operator=(const SessionHistoryTrim&) = delete;

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);

  WebKitWebView* view_;
  gulong load_handler_ = 0;
};

}  // namespace veloria::shell
