#include "shell/site/view_rules.h"

namespace veloria::shell {
namespace {

gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                             gpointer) {
  return TRUE;
}

// Keeps the zoom level at 1 whatever tries to change it: the display offers no zoom.
void hold_zoom(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

}  // namespace

void apply_view_rules(WebKitWebView* view, bool keep_zoom) {
  g_signal_connect(view, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
  gtk_drag_dest_unset(GTK_WIDGET(view));
  if (keep_zoom) g_signal_connect(view, "notify::zoom-level", G_CALLBACK(hold_zoom), nullptr);
}

}  // namespace veloria::shell
