#include "shell/site/fresh_load.h"

#include "shell/ui_thread.h"

namespace veloria::shell {

void load_revalidating(WebKitWebView* view, const std::string& address) {
  expect_ui_thread("load_revalidating");
  WebKitURIRequest* request = webkit_uri_request_new(address.c_str());
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
    // What a browser's reload sends: the cache may answer only once the server has confirmed it.
    soup_message_headers_replace(headers, "Cache-Control", "max-age=0");
    // A request the engine counts as conditional is not one whose page it then speeds up from its
    // disk cache: it would hand over that page's images, scripts and styles from the cache without
    // asking, whatever their requests say, for as long as it guesses them fresh. Servers ignore
    // If-Range in a request without Range, so the document comes whole, with a 200.
    soup_message_headers_replace(headers, "If-Range", "\"veloria-display\"");
  }
  webkit_web_view_load_request(view, request);
  g_object_unref(request);
}

void forget_memory_cache(WebKitWebsiteDataManager* manager, GCancellable* cancellable,
                         GAsyncReadyCallback done, gpointer data) {
  expect_ui_thread("forget_memory_cache");
  webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, cancellable, done,
                                    data);
}

}  // namespace veloria::shell
