/*
 * Learns from the response headers of finished resources which addresses carry their own cache
 * lifetime, and hands the list to the web extensions. Each resource that starts loading in a
 * watched view gets a "finished" handler, which updates the table; publish() sends the whole table
 * if it has changed since the last call. The handlers reach the table through a weak pointer, so a
 * resource may finish after this object has gone.
 */
#include "shell/site/explicit_lifetimes.h"

#include "rules/cache_lifetime.h"
#include "shell/ui_thread.h"

#include <cstring>

namespace veloria::shell {
namespace {

constexpr char kLifetimesMessage[] = "veloria:explicit-lifetimes";

// Cuts off the fragment, so that page#a and page#b share the one entry "page".
std::string cache_address(const char* uri) {
  const char* hash = std::strchr(uri, '#');
  return hash != nullptr ? std::string(uri, hash) : std::string(uri);
}

void learn(ExplicitLifetimes::Table& table, WebKitWebResource* resource) {
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  const char* uri = webkit_web_resource_get_uri(resource);
  if (response == nullptr || uri == nullptr || !g_str_has_prefix(uri, "http")) return;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (headers == nullptr) return;
  const char* cache_control = soup_message_headers_get_list(headers, "Cache-Control");
  const bool named =
      rules::names_its_own_lifetime(cache_control != nullptr ? cache_control : "",
                                    soup_message_headers_get_one(headers, "Expires") != nullptr);
  const std::string address = cache_address(uri);
  auto known = table.learnt.find(address);
  // An address that is already known keeps its old counter, so its age runs from when it was first
  // learnt, not from when it was last seen.
  if (named && known == table.learnt.end()) {
    // At 4096 entries the one with the smallest counter is dropped before the new one goes in, so
    // the table never grows past the limit.
    if (table.learnt.size() >= ExplicitLifetimes::kMostAddresses) {
      auto oldest = table.learnt.begin();
      for (auto it = table.learnt.begin(); it != table.learnt.end(); ++it) {
        if (it->second < oldest->second) oldest = it;
      }
      table.learnt.erase(oldest);
    }
    table.learnt.emplace(address, ++table.clock);
    table.changed = true;
  } else if (!named && known != table.learnt.end()) {
    // The latest answer counts: an address that stops naming a lifetime is taken out again.
    table.learnt.erase(known);
    table.changed = true;
  }
}

}  // namespace

ExplicitLifetimes::ExplicitLifetimes(WebKitWebContext* context) : context_(context) {
  expect_ui_thread("ExplicitLifetimes");
}

ExplicitLifetimes::~ExplicitLifetimes() {
  expect_ui_thread("~ExplicitLifetimes");
}

// The handler holds a bare pointer to this object, so unwatch() must come before this object is
// destroyed if the view lives on.
void ExplicitLifetimes::watch(WebKitWebView* view) {
  g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource), this);
}

void ExplicitLifetimes::unwatch(WebKitWebView* view) {
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_resource), this);
}

void ExplicitLifetimes::on_resource(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                                    gpointer data) {
  // The answer is known once the resource has finished, which may come after the view and this
  // table are gone: the table is reached through a weak reference.
  auto* self = static_cast<ExplicitLifetimes*>(data);
  // The weak pointer is a heap copy owned by the connection; the destroy function frees it when
  // the handler is disconnected or the resource goes.
  g_signal_connect_data(
      resource, "finished", G_CALLBACK(+[](WebKitWebResource* finished, gpointer weak) {
        if (auto table = static_cast<std::weak_ptr<Table>*>(weak)->lock()) learn(*table, finished);
      }),
      new std::weak_ptr<Table>(self->table_),
      [](gpointer weak, GClosure*) { delete static_cast<std::weak_ptr<Table>*>(weak); },
      G_CONNECT_DEFAULT);
}

void ExplicitLifetimes::publish() {
  expect_ui_thread("ExplicitLifetimes::publish");
  if (!table_->changed) return;
  table_->changed = false;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_STRING_ARRAY);
  for (const auto& [address, _] : table_->learnt)
    g_variant_builder_add(&builder, "s", address.c_str());
  // Two calls below take the array, so a reference of our own replaces the floating one, which the
  // first of them could otherwise claim.
  GVariant* addresses = g_variant_ref_sink(g_variant_builder_end(&builder));
  // For the processes that start later, and for those running now.
  webkit_web_context_set_web_extensions_initialization_user_data(context_, addresses);
  webkit_web_context_send_message_to_all_extensions(
      context_, webkit_user_message_new(kLifetimesMessage, addresses));
  g_variant_unref(addresses);
}

}  // namespace veloria::shell
