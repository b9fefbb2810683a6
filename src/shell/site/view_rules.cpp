/*
 * Builds web views and attaches the handlers that hold them to the window's rules. The zoom level
 * to keep travels with the view as object data, so the handlers need no state of their own:
 * set_kept_zoom writes it and hold_zoom reads it back on each zoom change.
 */
#include "shell/site/view_rules.h"

namespace veloria::shell {
namespace {

gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                             gpointer) {
  return TRUE;
}

constexpr char kKeptZoom[] = "veloria-kept-zoom";

// A view for which no level was ever stored counts as 1.0.
double kept_zoom(WebKitWebView* view) {
  const auto* level = static_cast<const double*>(g_object_get_data(G_OBJECT(view), kKeptZoom));
  return level != nullptr ? *level : 1.0;
}

// Keeps the zoom level at the program's (1 unless set_kept_zoom said otherwise) whatever tries
// to change it: the display offers no zoom.
void hold_zoom(WebKitWebView* view, GParamSpec*, gpointer) {
  const double level = kept_zoom(view);
  // Setting the level notifies again and re-enters this handler; the comparison ends that
  // recursion once the levels match.
  if (webkit_web_view_get_zoom_level(view) != level) webkit_web_view_set_zoom_level(view, level);
}

}  // namespace

WebKitWebView* new_web_view(WebKitWebContext* context, WebKitWebView* related,
                            WebKitSettings* settings) {
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GObject* view =
      related != nullptr
          ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                               "settings", settings, "user-content-manager",
                                               content, "website-policies", policies, nullptr))
          : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                               "settings", settings, "user-content-manager",
                                               content, "website-policies", policies, nullptr));
  // The view holds its own references to both objects, so the ones from their creation are given
  // up here.
  g_object_unref(policies);
  g_object_unref(content);
  return view != nullptr ? WEBKIT_WEB_VIEW(view) : nullptr;
}

void apply_view_rules(WebKitWebView* view, bool keep_zoom) {
  g_signal_connect(view, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
  gtk_drag_dest_unset(GTK_WIDGET(view));
  if (keep_zoom) g_signal_connect(view, "notify::zoom-level", G_CALLBACK(hold_zoom), nullptr);
}

void set_kept_zoom(WebKitWebView* view, double level) {
  auto* kept = g_new(double, 1);
  *kept = level;
  // Stored before the zoom is set: going from 1 to 1.5 the other way round, hold_zoom would still
  // read 1 and undo the change. Replacing an earlier level frees it.
  g_object_set_data_full(G_OBJECT(view), kKeptZoom, kept, g_free);
  webkit_web_view_set_zoom_level(view, level);
}

}  // namespace veloria::shell
