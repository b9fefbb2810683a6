// The wait for a page to settle after its load has ended: a single-page application's load ends
// before it has drawn anything (its scripts then ask for its data, and draw once that has come).
// Settled means no request of the view has been in flight for kQuietTime; a page that never
// settles (a dashboard polling all the time) is taken as settled at the wait's limit. The quiet
// is measured from the engine's resource signals of the view, from the wait's making on.
// UI thread only; lives no longer than its view.
#pragma once

#include "shell/ui_timeout.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <vector>

namespace veloria::shell {

class SettleWait {
 public:
  static constexpr std::chrono::milliseconds kQuietTime{500};

  // Counts `view`'s requests in flight from now on.
  explicit SettleWait(WebKitWebView* view);
  ~SettleWait();

  SettleWait(const SettleWait&) = delete;
  SettleWait& operator=(const SettleWait&) = delete;

  // The load has ended well: `settled` runs once the view's requests have gone quiet, or after
  // `limit` at the latest (at once when it is not positive), unless the wait is stopped first.
  void await(std::chrono::milliseconds limit, std::function<void()> settled);
  // Counts no more, and `settled` is not run.
  void stop();

 private:
  static void on_resource_started(WebKitWebView* view, WebKitWebResource* resource,
                                  WebKitURIRequest* request, gpointer data);
  static void on_resource_finished(WebKitWebResource* resource, gpointer data);
  void await_quiet();
  void done();

  WebKitWebView* view_;
  gulong started_handler_ = 0;
  std::vector<WebKitWebResource*> in_flight_;  // each one held, its "finished" connected
  std::function<void()> settled_;              // set while awaited
  UiTimeout quiet_;
  UiTimeout limit_;
};

}  // namespace veloria::shell
