// The view put aside: at a swap the view replaced is kept, showing about:blank with nothing of
// the site running in it, for the next load to use again. The engine keeps some bookkeeping of
// every view it has ever made in a process, so a new view at every load would make the program
// grow. Its guard stays with it: the site's script may still ask for a dialog or a chooser
// before about:blank replaces it, and one left to the engine would stop the site's whole process.
// UI thread only; lives as long as its layer.
#pragma once

#include "shell/site/content_guard.h"
#include "shell/ui_timeout.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>

namespace veloria::shell {

class SpareView {
 public:
  // The view rests hidden for this long before it is shown beneath the others (see rested): less
  // than the engine's ten seconds after which a hidden view loses its picture.
  static constexpr std::chrono::seconds kRest{5};

  // Views put aside lie in `layer`; `discard` releases a view that is no longer wanted.
  SpareView(GtkOverlay* layer, std::function<void(WebKitWebView*)> discard);
  ~SpareView();

  SpareView(const SpareView&) = delete;
  SpareView& operator=(const SpareView&) = delete;

  // Whether a view is put aside, and which of the site's processes it runs in.
  bool holds() const { return view_ != nullptr; }
  unsigned process() const { return process_; }
  // Puts `view` aside, hidden, with its guard; there is none yet.
  void put_aside(WebKitWebView* view, unsigned process, std::unique_ptr<ContentGuard> guard);
  // The view put aside, for a load, once its about:blank has loaded (an event of that load
  // arriving later would be taken for one of the site's); null before. Its guard is dropped.
  WebKitWebView* take();
  // Discards the view put aside, if any.
  void drop();

 private:
  static void on_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  void rested();

  GtkOverlay* layer_;
  std::function<void(WebKitWebView*)> discard_;
  WebKitWebView* view_ = nullptr;
  unsigned process_ = 0;
  bool ready_ = false;  // its about:blank has loaded
  std::unique_ptr<ContentGuard> guard_;
  UiTimeout rest_;
};

}  // namespace veloria::shell
