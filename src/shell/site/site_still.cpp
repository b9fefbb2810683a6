/*
 * Copies a view's painted content into an image surface kept here, and paints that copy from a
 * drawing area that stays hidden until the still is shown.
 */
#include "shell/site/site_still.h"

namespace veloria::shell {

SiteStill::SiteStill(GtkOverlay* layer) : layer_(layer), area_(gtk_drawing_area_new()) {
  g_signal_connect(area_, "draw", G_CALLBACK(on_draw), this);
  // Otherwise a show-all on the window would lay the still over the site views.
  gtk_widget_set_no_show_all(area_, TRUE);
  gtk_overlay_add_overlay(layer, area_);
}

SiteStill::~SiteStill() {
  g_signal_handlers_disconnect_by_data(area_, this);
  if (picture_ != nullptr) cairo_surface_destroy(picture_);
}

void SiteStill::take(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  // A view without a size leaves the earlier picture in place.
  if (width <= 0 || height <= 0) return;
  if (picture_ == nullptr || cairo_image_surface_get_width(picture_) != width ||
      cairo_image_surface_get_height(picture_) != height) {
    if (picture_ != nullptr) cairo_surface_destroy(picture_);
    picture_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  }
  cairo_t* cr = cairo_create(picture_);
  // This runs the view's draw handlers, and SiteStage's blocks painting for any view but shown_,
  // which must therefore be set first.
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(picture_);
}

void SiteStill::show() {
  if (picture_ == nullptr) return;
  // Views added since may lie above; -1 puts the still last, on top.
  gtk_overlay_reorder_overlay(layer_, area_, -1);
  gtk_widget_show(area_);
}

void SiteStill::hide() {
  gtk_widget_hide(area_);
}

gboolean SiteStill::on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<SiteStill*>(data);
  if (self->picture_ == nullptr) return FALSE;
  cairo_set_source_surface(cr, self->picture_, 0, 0);
  cairo_paint(cr);
  return TRUE;
}

}  // namespace veloria::shell
