#include "shell/bridge/command_bridge.h"

#include "base/startup_timeline.h"
#include "ipc/bridge_message.h"
#include "shell/bridge/own_page_script.h"
#include "shell/bridge/scheme_handler.h"
#include "shell/ui_queue.h"
#include "shell/ui_thread.h"

namespace veloria::shell {

extern const char kBridgeScript[];
extern const char kInvokeScript[];

namespace {

constexpr char kHandlerName[] = "veloria";

// The answer to one call, kept alive until it has been sent. Created, answered and released on
// the UI thread only: the dispatcher keeps the reply that owns it on this side.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {
    expect_ui_thread("PendingReply");
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  ~PendingReply() {
    expect_ui_thread("~PendingReply");
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

void send_reply(const std::shared_ptr<PendingReply>& pending, const std::string& text) {
  expect_ui_thread("send_reply");
  base::timeline_mark("answer");
  JSCValue* value = jsc_value_new_string(pending->context, text.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
}

}  // namespace

struct CommandBridge::Attached {
  CommandBridge* bridge;
  std::string label;
  WebKitWebView* view;
  WebKitUserContentManager* manager;
  gulong handler_id;
};

CommandBridge::CommandBridge(ipc::Dispatcher& dispatcher, UiQueue& ui)
    : dispatcher_(dispatcher), ui_(ui) {}

CommandBridge::~CommandBridge() {
  close();
}

void CommandBridge::close() {
  expect_ui_thread("CommandBridge::close");
  for (auto& [label, attached] : views_) {
    g_signal_handler_disconnect(attached->manager, attached->handler_id);
  }
  views_.clear();
}

void CommandBridge::attach(const std::string& window_label, WebKitWebView* view,
                           const std::vector<PageScript>& extra_scripts) {
  expect_ui_thread("CommandBridge::attach");
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         kBridgeWorld);
  auto attached = std::make_unique<Attached>(Attached{this, window_label, view, manager, 0});
  attached->handler_id = g_signal_connect(manager, "script-message-with-reply-received::veloria",
                                          G_CALLBACK(&CommandBridge::on_message), attached.get());

  std::vector<WebKitUserScript*> scripts = {own_page_script(kBridgeScript, kBridgeWorld),
                                            own_page_script(kInvokeScript)};
  for (const auto& extra : extra_scripts) scripts.push_back(own_page_script(extra.source));
  for (WebKitUserScript* script : scripts) {
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  views_[window_label] = std::move(attached);
}

void CommandBridge::detach(const std::string& window_label) {
  expect_ui_thread("CommandBridge::detach");
  auto it = views_.find(window_label);
  if (it == views_.end()) return;
  g_signal_handler_disconnect(it->second->manager, it->second->handler_id);
  views_.erase(it);
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer data) {
  auto* attached = static_cast<Attached*>(data);
  attached->bridge->handle_message(*attached, message, reply);
  return TRUE;
}

void CommandBridge::page_replaced(const std::string& window_label) {
  expect_ui_thread("CommandBridge::page_replaced");
  // The calls of the old document have all arrived before its replacement committed, and what it
  // registered with the services is gone with it.
  dispatcher_.page_replaced(window_label);
}

void CommandBridge::handle_message(Attached& attached, JSCValue* message,
                                   WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));

  std::optional<std::string> text;
  if (jsc_value_is_string(message)) {
    gchar* chars = jsc_value_to_string(message);
    text = chars;
    g_free(chars);
  }
  ipc::BridgeMessage decoded = ipc::decode_call(text);
  if (auto* malformed = std::get_if<ipc::MalformedCall>(&decoded)) {
    send_reply(pending, ipc::encode_malformed(*malformed));
    return;
  }
  auto& call = std::get<ipc::DecodedCall>(decoded);
  base::timeline_mark("call", call.name);

  // The message came through the handler of the private world, which exists only in top-level
  // documents of our own origin; still check where the view is before trusting the caller.
  ipc::Caller caller;
  caller.window_label = attached.label;
  caller.webview_label = attached.label;
  caller.context = shows_own_page(attached.view) ? ipc::ExecutionContext::kLocal
                                                 : ipc::ExecutionContext::kRemote;

  // The dispatcher answers on the UI thread, at once or through the UI queue.
  dispatcher_.dispatch(call.name, std::move(call.args), caller,
                       [pending, id = std::move(call.id)](ipc::CommandResult result) {
                         send_reply(pending, ipc::encode_reply(id, result));
                       });
}

void CommandBridge::deliver(const std::string& window_label, std::uint32_t handler,
                            const std::string& event, std::uint32_t event_id,
                            const nlohmann::json& payload) {
  const std::string text = ipc::encode_event(handler, event, event_id, payload);
  // Any thread: the event service emits from the services' workers too.
  ui_.post([weak = guard_.weak(), window_label, text] {
    CommandBridge* self = UiGuard<CommandBridge>::get(weak);
    if (self == nullptr) return;
    auto it = self->views_.find(window_label);
    if (it == self->views_.end()) return;
    WebKitWebView* view = it->second->view;
    if (!shows_own_page(view)) return;
    // The text goes as an argument of one unchanging function body: a script of its own for
    // every event would be compiled anew at every event.
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "text", "s", text.c_str());
    // A reference of our own, released after the call: the engine leaves the arguments the
    // caller's, and a floating one it never sinks would be lost at every event.
    GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&dict));
    webkit_web_view_call_async_javascript_function(view, "__veloriaDeliver(text);", -1, arguments,
                                                   kBridgeWorld, nullptr, nullptr, nullptr,
                                                   nullptr);
    g_variant_unref(arguments);
  });
}

}  // namespace veloria::shell
