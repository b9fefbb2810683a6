/*
 * Connects the engine's custom scheme to the asset table. register_own_origin hands the table to
 * the engine as callback data, and answer_request gets it back for each request, looks up the
 * address and turns the result into an engine response.
 */
#include "shell/bridge/scheme_handler.h"

#include "assets/asset_handler.h"
#include "assets/own_origin.h"
#include "base/startup_timeline.h"

#include <libsoup/soup.h>

namespace veloria::shell {
namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* table = static_cast<const assets::AssetTable*>(user_data);
  base::timeline_mark("page file", webkit_uri_scheme_request_get_path(request));
  assets::AssetResponse response =
      assets::handle_asset_request(*table, webkit_uri_scheme_request_get_uri(request));

  // g_bytes_new copies the body, so the stream does not depend on `response`, which ends with this
  // function.
  GBytes* body = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(reply, response.status, nullptr);

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // Header names ignore case, so "content-type" matches too. The type is also set on the reply
    // itself, apart from the header list.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(reply, value.c_str());
    }
  }
  // The response takes the headers.
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  webkit_uri_scheme_request_finish_with_response(request, reply);

  // These release only this function's references; the request keeps what it still needs to send.
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

void register_own_origin(WebKitWebContext* context, const assets::AssetTable& table) {
  // The cast only fits the gpointer parameter: answer_request reads the table as const. No destroy
  // callback is given, so the table stays the caller's.
  webkit_web_context_register_uri_scheme(context, assets::kScheme, answer_request,
                                         const_cast<assets::AssetTable*>(&table), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, assets::kScheme);
}

bool shows_own_page(WebKitWebView* view) {
  const char* address = webkit_web_view_get_uri(view);
  // The address is null while nothing has been loaded, which counts as not an own page.
  return address != nullptr && assets::is_own_page(address);
}

}  // namespace veloria::shell
