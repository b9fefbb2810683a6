// The page over the site: while a site view is shown, the page is seen, and takes clicks, only in
// its cover (the parts it says it draws over the site); everywhere else the site's view beneath
// shows and takes the clicks, with nothing blended. With no site view shown the page is whole.
// UI thread only; lives as long as the page's view.
#pragma once

#include "services/site_port.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace veloria::shell {

class PageCover {
 public:
  PageCover(GtkWindow* window, WebKitWebView* page);
  ~PageCover();

  PageCover(const PageCover&) = delete;
  PageCover& operator=(const PageCover&) = delete;

  // The parts of the page drawn over the site (none after `set_site_shown(true)` until said).
  void set(const std::vector<services::SitePort::Area>& areas);
  // Whether a site view is shown beneath; a new one starts with no cover.
  void set_site_shown(bool shown, bool new_picture = false);

 private:
  static void on_realized(GtkWidget* widget, gpointer data);
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data);
  void shape();

  GtkWindow* window_;
  WebKitWebView* page_;
  cairo_region_t* cover_ = cairo_region_create();
  bool site_shown_ = false;
};

}  // namespace veloria::shell
