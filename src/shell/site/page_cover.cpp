#include "shell/site/page_cover.h"

namespace veloria::shell {

PageCover::PageCover(GtkWindow* window, WebKitWebView* page) : window_(window), page_(page) {
  g_signal_connect(page, "realize", G_CALLBACK(on_realized), this);
  g_signal_connect(page, "draw", G_CALLBACK(on_draw), this);
}

PageCover::~PageCover() {
  g_signal_handlers_disconnect_by_data(page_, this);
  cairo_region_destroy(cover_);
}

void PageCover::set(const std::vector<services::SitePort::Area>& areas) {
  cairo_region_destroy(cover_);
  cover_ = cairo_region_create();
  for (const auto& area : areas) {
    const cairo_rectangle_int_t rectangle{area.x, area.y, area.width, area.height};
    cairo_region_union_rectangle(cover_, &rectangle);
  }
  shape();
}

void PageCover::set_site_shown(bool shown, bool new_picture) {
  site_shown_ = shown;
  // The page says what it draws over a new picture; until then it draws nothing over it.
  if (new_picture) {
    cairo_region_destroy(cover_);
    cover_ = cairo_region_create();
  }
  shape();
}

void PageCover::on_realized(GtkWidget*, gpointer data) {
  static_cast<PageCover*>(data)->shape();
}

void PageCover::shape() {
  // Painted again in its new shape, and the site beneath where it no longer paints.
  gtk_widget_queue_draw(GTK_WIDGET(window_));
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(page_));
  if (own == nullptr) return;  // shaped once realised
  // Clicks reach the page only in its cover: the view's window and the one the overlay gave it
  // take none elsewhere, so they reach the site's view beneath.
  const cairo_region_t* shape = site_shown_ ? cover_ : nullptr;
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(window_));
  for (GdkWindow* w = own; w != nullptr && w != top; w = gdk_window_get_parent(w)) {
    gdk_window_input_shape_combine_region(w, shape, 0, 0);
    if (w != own) break;
  }
}

gboolean PageCover::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  // The engine's painting ignores a clip it is given, so it paints into a group that is then
  // laid down through the cover alone.
  auto* self = static_cast<PageCover*>(data);
  if (!self->site_shown_) return FALSE;
  if (cairo_region_is_empty(self->cover_)) return TRUE;
  cairo_save(cr);
  gdk_cairo_region(cr, self->cover_);
  cairo_clip(cr);
  cairo_push_group(cr);
  GTK_WIDGET_GET_CLASS(widget)->draw(widget, cr);
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
  cairo_restore(cr);
  return TRUE;
}

}  // namespace veloria::shell
