// The program's web process extension: passes the engine's security messages about frames it
// refused to show (X-Frame-Options, Content-Security-Policy frame-ancestors) to the program,
// which names the refusing header to the operator. The engine reports those refusals nowhere
// else. Runs inside the web content process, on its main thread.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

// Message name shared with shell/frame_loads.cpp.
constexpr char kMessage[] = "veloria:frame-refused";

bool is_framing_refusal(const char* text) {
  return text != nullptr && (std::strncmp(text, "Refused to display '", 20) == 0 ||
                             std::strstr(text, "frame-ancestors") != nullptr);
}

void on_console_message(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer) {
  // Only the engine writes security messages; a page's console.log is another source.
  if (webkit_console_message_get_source(message) != WEBKIT_CONSOLE_MESSAGE_SOURCE_SECURITY) return;
  const char* text = webkit_console_message_get_text(message);
  if (!is_framing_refusal(text)) return;
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(kMessage, g_variant_new_string(text)), nullptr, nullptr,
      nullptr);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "console-message-sent", G_CALLBACK(on_console_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
