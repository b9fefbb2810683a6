#include "shell/site/content_guard.h"

#include "shell/ui_thread.h"

#include <cstdio>
#include <utility>

namespace veloria::shell {
namespace {

struct KindText {
  const char* name;
  const char* outcome;
};

// Indexed by ContentGuard::Kind.
constexpr KindText kKinds[] = {
    {"alert()", "dismissed"},         {"confirm()", "answered no"},
    {"prompt()", "dismissed"},        {"question before leaving the page", "answered leave"},
    {"print()", "refused"},           {"file chooser", "cancelled"},
    {"colour chooser", "cancelled"},  {"HTTP sign-in", "cancelled"},
    {"permission request", "denied"}, {"notification", "dropped"},
};
static_assert(sizeof(kKinds) / sizeof(kKinds[0]) ==
              static_cast<std::size_t>(ContentGuard::Kind::kCount));

const char* permission_name(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return "notifications";
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return "location";
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return "camera or microphone";
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return "device list";
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return "pointer lock";
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return "clipboard";
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return "media keys";
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return "storage access";
  return "other";
}

}  // namespace

ContentGuard::ContentGuard(WebKitWebView* view, std::shared_ptr<Counts> counts)
    : view_(view),
      shared_(counts != nullptr),
      counts_(counts != nullptr ? std::move(counts) : std::make_shared<Counts>()) {
  expect_ui_thread("ContentGuard");
  const std::pair<const char*, GCallback> signals[] = {
      {"script-dialog", G_CALLBACK(on_script_dialog)},
      {"print", G_CALLBACK(on_print)},
      {"run-file-chooser", G_CALLBACK(on_file_chooser)},
      {"run-color-chooser", G_CALLBACK(on_colour_chooser)},
      {"authenticate", G_CALLBACK(on_authenticate)},
      {"permission-request", G_CALLBACK(on_permission)},
      {"show-notification", G_CALLBACK(on_notification)},
  };
  for (const auto& [signal, callback] : signals) {
    handlers_.push_back(g_signal_connect(view_, signal, callback, this));
  }
}

ContentGuard::~ContentGuard() {
  expect_ui_thread("~ContentGuard");
  for (gulong handler : handlers_) g_signal_handler_disconnect(view_, handler);
}

gboolean ContentGuard::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<ContentGuard*>(data);
  Kind kind = Kind::kAlert;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      kind = Kind::kAlert;
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      kind = Kind::kConfirm;
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Left without a text, the page's prompt() returns null, as after the Cancel button.
      kind = Kind::kPrompt;
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      // The screen must go on to its next load.
      kind = Kind::kLeavePage;
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
  }
  // The engine tells neither the frame nor the origin that asked (WebKitScriptDialog carries
  // only its type and texts), so the report names the kind and the message's length; the
  // message itself is the page's text and stays out of the log.
  const char* message = webkit_script_dialog_get_message(dialog);
  const glong length = message != nullptr ? g_utf8_strlen(message, -1) : 0;
  self->refused(kind, " (message of " + std::to_string(length) +
                          " characters; the engine does not name the frame that asked)");
  return TRUE;
}

gboolean ContentGuard::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
  static_cast<ContentGuard*>(data)->refused(Kind::kPrint, "");
  return TRUE;
}

gboolean ContentGuard::on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                       gpointer data) {
  webkit_file_chooser_request_cancel(request);
  static_cast<ContentGuard*>(data)->refused(Kind::kFileChooser, "");
  return TRUE;
}

gboolean ContentGuard::on_colour_chooser(WebKitWebView*, WebKitColorChooserRequest* request,
                                         gpointer data) {
  webkit_color_chooser_request_cancel(request);
  static_cast<ContentGuard*>(data)->refused(Kind::kColourChooser, "");
  return TRUE;
}

gboolean ContentGuard::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                       gpointer data) {
  // The request knows the server that asks; the realm is the site's text and stays out.
  std::string detail;
  if (WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request)) {
    if (gchar* text = webkit_security_origin_to_string(origin)) {
      detail = std::string(" (asked for by ") + text + ")";
      g_free(text);
    }
    webkit_security_origin_unref(origin);
  }
  webkit_authentication_request_cancel(request);
  static_cast<ContentGuard*>(data)->refused(Kind::kSignIn, detail);
  return TRUE;
}

gboolean ContentGuard::on_permission(WebKitWebView*, WebKitPermissionRequest* request,
                                     gpointer data) {
  const std::string detail = std::string(" (") + permission_name(request) + ")";
  webkit_permission_request_deny(request);
  static_cast<ContentGuard*>(data)->refused(Kind::kPermission, detail);
  return TRUE;
}

gboolean ContentGuard::on_notification(WebKitWebView*, WebKitNotification* notification,
                                       gpointer data) {
  webkit_notification_close(notification);
  static_cast<ContentGuard*>(data)->refused(Kind::kNotification, "");
  return TRUE;
}

void ContentGuard::document_committed() {
  // A new document of the program's page: its reports start again. The site's views share their
  // counts across loads (their owner starts them again for another address), so a site is
  // reported once, not at every reload.
  if (!shared_) counts_->fill({});
}

void ContentGuard::refused(Kind kind, const std::string& detail) {
  const auto index = static_cast<std::size_t>(kind);
  rules::ReportCount& count = (*counts_)[index];
  if (!count.add()) return;
  const KindText& text = kKinds[index];
  if (count.first()) {
    std::fprintf(stderr, "veloria-display: a page's %s was %s without showing anything%s\n",
                 text.name, text.outcome, detail.c_str());
  } else {
    std::fprintf(stderr, "veloria-display: %s %s %lu times since the page was loaded\n", text.name,
                 text.outcome, count.count());
  }
}

}  // namespace veloria::shell
