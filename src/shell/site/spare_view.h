// The view put aside: at a swap the view replaced is kept, showing about:blank with nothing of
// the site running in it, for the next load to use again. The engine keeps some bookkeeping of
// every view it has ever made in a process, so a new view at every load would make the program
// grow. Its guard stays with it: the site's script may still ask for a dialog or a chooser
// before about:blank replaces it, and one left to the engine would stop the site's whole process.
//
// Before the first load, the view put aside may be a new one (prewarm): made while the page
// loads, so that the site's web content process starts beside the page's instead of after it.
// It shows about:blank and nothing else; nothing of the site has run in it. Unless a load takes
// it, it goes kPrewarmLimit after it was made, or kPrewarmGrace after let_go_soon(), so that a
// display left off at start keeps no process of the site's for long.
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
  static constexpr std::chrono::seconds kPrewarmLimit{5};
  // Long enough for a load the page asks for right after clearing the display (at start-up it
  // does both in one go).
  static constexpr std::chrono::milliseconds kPrewarmGrace{500};

  // Views put aside lie in `layer`; `discard` releases a view that is no longer wanted.
  SpareView(GtkOverlay* layer, std::function<void(WebKitWebView*)> discard);
  ~SpareView();

  SpareView(const SpareView&) = delete;
  SpareView& operator=(const SpareView&) = delete;

  // Whether a view is put aside, and which of the site's processes it runs in.
  bool holds() const { return view_ != nullptr; }
  unsigned process() const { return process_; }
  // The view put aside, or null; for a new view that shares its process.
  WebKitWebView* view() const { return view_; }
  // Puts `view` aside, hidden, with its guard; there is none yet.
  void put_aside(WebKitWebView* view, unsigned process, std::unique_ptr<ContentGuard> guard);
  // Puts `view`, new, aside for the first load (see above); there is none yet.
  void prewarm(WebKitWebView* view, unsigned process);
  // Whether the view put aside is a prewarmed one that no load has used yet.
  bool prewarmed() const { return prewarmed_; }
  // Whether a view was put aside after a load and still loads its about:blank.
  bool clearing() const { return view_ != nullptr && !ready_ && !prewarmed_; }
  // Calls `ready` once, soon after the view's about:blank has loaded (outside that load's
  // signal, so that a load started there hears nothing of about:blank); never when take() or
  // drop() comes first. Replaces what was waiting.
  void on_ready(std::function<void()> ready);
  // A prewarmed view goes after kPrewarmGrace unless a load takes it first.
  void let_go_soon();
  // A load's new view shares the process of the view put aside, which from now on is kept as
  // any view put aside is.
  void share_process();
  // The view put aside, for a load, once its about:blank has loaded (an event of that load
  // arriving later would be taken for one of the site's); null before. Its guard is dropped.
  WebKitWebView* take();
  // Discards the view put aside, if any.
  void drop();

 private:
  static void on_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  void rested();
  void end_prewarm();

  GtkOverlay* layer_;
  std::function<void(WebKitWebView*)> discard_;
  WebKitWebView* view_ = nullptr;
  unsigned process_ = 0;
  bool ready_ = false;  // its about:blank has loaded
  bool prewarmed_ = false;
  UiTimeout prewarm_limit_;
  std::unique_ptr<ContentGuard> guard_;
  UiTimeout rest_;
  std::function<void()> when_ready_;
  UiTimeout ready_call_;
};

}  // namespace veloria::shell
