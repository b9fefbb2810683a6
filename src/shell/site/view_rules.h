// The web views of the window, the page's and the site's alike: made with the program's settings
// and policies (media plays by itself), and keeping to its rules: no context menu (it offers
// reloading, inspecting, saving), no drops (a link or file dropped on the window would take the
// view's place) and, where asked, the zoom held at 1 or at a level the program sets. UI thread
// only.
#pragma once

#include <webkit2/webkit2.h>

namespace veloria::shell {

// A web view with `settings`, in `context`, or with `related` (a view whose web content process
// the new one shares; its context is then the related view's) when that is not null; each with a
// content manager of its own. Floating, like any new widget.
WebKitWebView* new_web_view(WebKitWebContext* context, WebKitWebView* related,
                            WebKitSettings* settings);

void apply_view_rules(WebKitWebView* view, bool keep_zoom);

// Sets the zoom level that a view whose zoom is held keeps from now on (the program's own
// choice, for a page laid out for another width).
void set_kept_zoom(WebKitWebView* view, double level);

// The name of a load's step, for the start-up timeline.
inline const char* load_event_name(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      return "started";
    case WEBKIT_LOAD_REDIRECTED:
      return "redirected";
    case WEBKIT_LOAD_COMMITTED:
      return "committed";
    case WEBKIT_LOAD_FINISHED:
      return "finished";
  }
  return "?";
}

}  // namespace veloria::shell
