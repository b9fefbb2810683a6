// The program's rules for the site's requests, loaded by the engine into each of the program's
// web content processes (the page's process makes no http or https requests).
//
// A copy whose server named no lifetime (no max-age, no Expires) would be used by the engine for a
// tenth of its age since its Last-Modified, without asking: a changed image on a board from a
// static file server would stay old on the screen for minutes or hours. Each such request of the
// site to its own origin carries `Cache-Control: max-age=0`, so the engine's cache asks the server
// again (a short 304 while it is unchanged). What named its own lifetime (the program tells this
// module which addresses did) is left to the cache while that lasts. Requests to other origins
// keep their headers: a header added to a cross-origin request of the site's scripts could make
// the server's cross-origin check refuse it.
//
// The program sends the addresses with an explicit lifetime at start (initialization data) and
// before each load (the user message "veloria:explicit-lifetimes"), both an array of strings.
#include "base/startup_timeline.h"

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <set>
#include <string>

namespace {

constexpr char kLifetimesMessage[] = "veloria:explicit-lifetimes";

std::set<std::string>& explicit_lifetimes() {
  static auto* addresses = new std::set<std::string>();
  return *addresses;
}

void take_lifetimes(GVariant* addresses) {
  if (addresses == nullptr || !g_variant_is_of_type(addresses, G_VARIANT_TYPE_STRING_ARRAY)) {
    return;
  }
  std::set<std::string>& known = explicit_lifetimes();
  known.clear();
  GVariantIter iter;
  const char* address = nullptr;
  g_variant_iter_init(&iter, addresses);
  while (g_variant_iter_next(&iter, "&s", &address)) known.insert(address);
}

// The address without its fragment, as caches know it.
std::string cache_address(const char* uri) {
  const char* hash = std::strchr(uri, '#');
  return hash != nullptr ? std::string(uri, hash) : std::string(uri);
}

bool same_origin(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  GUri* first = g_uri_parse(a, G_URI_FLAGS_NONE, nullptr);
  GUri* second = g_uri_parse(b, G_URI_FLAGS_NONE, nullptr);
  bool same = false;
  if (first != nullptr && second != nullptr) {
    same = g_ascii_strcasecmp(g_uri_get_scheme(first), g_uri_get_scheme(second)) == 0 &&
           g_uri_get_host(first) != nullptr && g_uri_get_host(second) != nullptr &&
           g_ascii_strcasecmp(g_uri_get_host(first), g_uri_get_host(second)) == 0 &&
           g_uri_get_port(first) == g_uri_get_port(second);
  }
  if (first != nullptr) g_uri_unref(first);
  if (second != nullptr) g_uri_unref(second);
  return same;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*,
                         gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri != nullptr) veloria::base::timeline_mark("web process: request", uri);
  if (uri == nullptr || (!g_str_has_prefix(uri, "http://") && !g_str_has_prefix(uri, "https://"))) {
    return FALSE;
  }
  const char* method = webkit_uri_request_get_http_method(request);
  if (method != nullptr && std::strcmp(method, "GET") != 0) return FALSE;
  if (!same_origin(uri, webkit_web_page_get_uri(page))) return FALSE;
  if (explicit_lifetimes().count(cache_address(uri)) != 0) return FALSE;
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  // The site's own choice, and the program's for the document, stand.
  if (headers == nullptr || soup_message_headers_get_one(headers, "Cache-Control") != nullptr) {
    return FALSE;
  }
  soup_message_headers_replace(headers, "Cache-Control", "max-age=0");
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

gboolean on_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kLifetimesMessage) != 0) return FALSE;
  take_lifetimes(webkit_user_message_get_parameters(message));
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  veloria::base::timeline_mark("web process: started");
  take_lifetimes(const_cast<GVariant*>(data));
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
}
