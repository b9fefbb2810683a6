/*
 * Follows the frame documents loaded in a view and reports their outcome, and any refusal to be
 * framed, through one emit function. When a frame load starts, a small watch is hung on its
 * resource; it remembers the first address, notes redirects in a shared table and sends the result
 * at the end. Refusals arrive separately as user messages from the web process and name only the
 * answered address, so that table leads them back to the first one. The watches hold the shared
 * state weakly and so may outlive the object.
 */
#include "shell/frame_loads.h"

#include "shell/framing_refusal.h"
#include "shell/ui_thread.h"

#include <cstdio>
#include <utility>

namespace veloria::shell {
namespace {

// Message name shared with web_extension/frame_refusals.cpp.
constexpr char kRefusedMessage[] = "veloria:frame-refused";

// Redirect chains are short and the table only names addresses; a site that redirects to a new
// address at every load must not grow it without end.
constexpr std::size_t kRedirectsKept = 64;

// Held by the handlers of one frame document's load.
struct LoadWatch {
  std::weak_ptr<FrameLoads::Reports> reports;
  // Taken when the load starts and left unchanged by redirects, so it still names what the page
  // asked for.
  std::string first_address;
};

bool is_frame_document(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  // A request that is not HTTP has no headers and is never taken for a frame document.
  if (headers == nullptr) return false;
  const char* destination = soup_message_headers_get_one(headers, "Sec-Fetch-Dest");
  return destination != nullptr &&
         (g_str_equal(destination, "iframe") || g_str_equal(destination, "frame"));
}

// The folder of the program's web process extension: `web-extensions` beside the program in the
// build tree, or its installed folder, found from the program's own folder.
std::string extension_folder() {
  // The link names the running program itself, so the result does not depend on the working
  // directory.
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (program == nullptr) return {};
  gchar* folder = g_path_get_dirname(program);
  std::string result;
  // The first folder that exists wins, so a build tree uses its own extension even where one is
  // installed. With neither present the result stays empty.
  for (const char* place : {"web-extensions", VELORIA_INSTALLED_EXTENSIONS}) {
    gchar* extensions = g_build_filename(folder, place, nullptr);
    if (g_file_test(extensions, G_FILE_TEST_IS_DIR)) result = extensions;
    g_free(extensions);
    if (!result.empty()) break;
  }
  g_free(folder);
  g_free(program);
  return result;
}

void send_load(LoadWatch* watch, WebKitWebResource* resource, const GError* error) {
  // Holding the lock keeps the emit function alive for the whole call, even if the view's owner
  // goes away during it.
  auto reports = watch->reports.lock();
  if (!reports) return;
  // Null when the load ended before any response came; the status is then sent as 0.
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  reports->emit(
      kFrameResponseEvent,
      {{"address", watch->first_address},
       {"url", webkit_web_resource_get_uri(resource)},
       {"status", response != nullptr ? webkit_uri_response_get_status_code(response) : 0},
       {"error", error != nullptr ? nlohmann::json(error->message) : nullptr}});
}

void on_finished(WebKitWebResource* resource, gpointer data) {
  send_load(static_cast<LoadWatch*>(data), resource, nullptr);
}

void on_failed(WebKitWebResource* resource, GError* error, gpointer data) {
  send_load(static_cast<LoadWatch*>(data), resource, error);
}

void on_redirected(WebKitWebResource*, WebKitURIRequest* request, WebKitURIResponse* redirected,
                   gpointer data) {
  // The signal also comes for the first request, with no redirect response; only the later ones
  // matter here.
  if (redirected == nullptr) return;
  auto* watch = static_cast<LoadWatch*>(data);
  auto reports = watch->reports.lock();
  if (!reports) return;
  if (reports->first_address.size() >= kRedirectsKept) reports->first_address.clear();
  // Each hop maps straight to the start: if A redirects to B and B to C, the table holds B -> A
  // and C -> A, so one lookup is enough whichever hop is refused. After the table was emptied, a
  // refusal falls back to its answered address.
  reports->first_address[webkit_uri_request_get_uri(request)] = watch->first_address;
}

void forget_watch(gpointer data, GClosure*) {
  delete static_cast<LoadWatch*>(data);
}

}  // namespace

FrameLoads::FrameLoads(WebKitWebView* view, Emit emit)
    : view_(view), reports_(std::make_shared<Reports>()) {
  expect_ui_thread("FrameLoads");
  reports_->emit = std::move(emit);
  const std::string extensions = extension_folder();
  // Without a folder the context keeps its default directory: load events still work, but no
  // refusal messages come from the program's extension.
  if (!extensions.empty()) {
    webkit_web_context_set_web_extensions_directory(webkit_web_view_get_context(view_),
                                                    extensions.c_str());
  }
  resource_handler_ =
      g_signal_connect(view_, "resource-load-started", G_CALLBACK(on_resource_started), this);
  message_handler_ =
      g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
}

FrameLoads::~FrameLoads() {
  expect_ui_thread("~FrameLoads");
  // This stops new watches. Loads already under way keep theirs, which find the reports expired
  // once `reports_` is released.
  g_signal_handler_disconnect(view_, resource_handler_);
  g_signal_handler_disconnect(view_, message_handler_);
}

void FrameLoads::on_resource_started(WebKitWebView*, WebKitWebResource* resource,
                                     WebKitURIRequest* request, gpointer data) {
  if (!is_frame_document(request)) return;
  auto* self = static_cast<FrameLoads*>(data);
  // One watch for the three handlers; freed with the resource's last handler.
  auto* watch = new LoadWatch{self->reports_, webkit_web_resource_get_uri(resource)};
  g_signal_connect(resource, "finished", G_CALLBACK(on_finished), watch);
  g_signal_connect(resource, "failed", G_CALLBACK(on_failed), watch);
  // Only this connection carries forget_watch. Giving it to the other two as well would delete the
  // same watch more than once.
  g_signal_connect_data(resource, "sent-request", G_CALLBACK(on_redirected), watch, forget_watch,
                        GConnectFlags{});
}

gboolean FrameLoads::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  // FALSE leaves a message with another name to other handlers; TRUE below ends the handling of
  // this one, even when its content is unusable.
  if (!g_str_equal(webkit_user_message_get_name(message), kRefusedMessage)) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    return TRUE;
  }
  const auto refusal = parse_framing_refusal(g_variant_get_string(parameters, nullptr));
  if (!refusal) return TRUE;
  Reports& reports = *static_cast<FrameLoads*>(data)->reports_;
  auto first = reports.first_address.find(refusal->address);
  const std::string address =
      first != reports.first_address.end() ? first->second : refusal->address;
  // The insert succeeds only for a new address, which limits the line on standard error. The event
  // below is sent for every refusal, so the page hears of repeated ones too.
  if (reports.refusals_reported.insert(address).second) {
    std::fprintf(stderr, "veloria-display: %s refuses to be shown in a frame (%s)\n",
                 address.c_str(), refusal->header.c_str());
  }
  reports.emit(kFrameRefusedEvent, {{"address", address}, {"header", refusal->header}});
  return TRUE;
}

}  // namespace veloria::shell
