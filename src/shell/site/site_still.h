// The still: a copy of the picture last swapped in, taken in this process at the swap, shown in
// the site view's place when the site's process ends (the view drops its picture with its
// process) and hidden when a new picture comes. UI thread only; lives as long as its layer.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace veloria::shell {

class SiteStill {
 public:
  // Lies in `layer`, above the site views once shown.
  explicit SiteStill(GtkOverlay* layer);
  ~SiteStill();

  SiteStill(const SiteStill&) = delete;
  SiteStill& operator=(const SiteStill&) = delete;

  // Copies what `view` shows now.
  void take(WebKitWebView* view);
  void show();
  void hide();

 private:
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data);

  GtkOverlay* layer_;
  GtkWidget* area_;
  cairo_surface_t* picture_ = nullptr;
};

}  // namespace veloria::shell
