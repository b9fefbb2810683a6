#include "shell/site/spare_view.h"

#include <utility>

namespace veloria::shell {

SpareView::SpareView(GtkOverlay* layer, std::function<void(WebKitWebView*)> discard)
    : layer_(layer), discard_(std::move(discard)) {}

SpareView::~SpareView() {
  drop();
}

void SpareView::put_aside(WebKitWebView* view, unsigned process,
                          std::unique_ptr<ContentGuard> guard) {
  view_ = view;
  process_ = process;
  guard_ = std::move(guard);
  ready_ = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_loaded), this);
  webkit_web_view_load_uri(view, "about:blank");
}

void SpareView::prewarm(WebKitWebView* view, unsigned process) {
  put_aside(view, process, nullptr);
  prewarmed_ = true;
  prewarm_limit_.start(kPrewarmLimit, [this] { drop(); });
}

void SpareView::let_go_soon() {
  if (prewarmed_) prewarm_limit_.start(kPrewarmGrace, [this] { drop(); });
}

void SpareView::share_process() {
  end_prewarm();
}

void SpareView::end_prewarm() {
  prewarmed_ = false;
  prewarm_limit_.cancel();
}

void SpareView::on_ready(std::function<void()> ready) {
  when_ready_ = std::move(ready);
}

WebKitWebView* SpareView::take() {
  if (view_ == nullptr || !ready_) return nullptr;
  g_signal_handlers_disconnect_by_data(view_, this);
  rest_.cancel();
  ready_call_.cancel();
  when_ready_ = nullptr;
  end_prewarm();
  // Its next SiteView makes a guard of its own, after the handlers that must run before it.
  guard_.reset();
  return std::exchange(view_, nullptr);
}

void SpareView::drop() {
  rest_.cancel();
  ready_call_.cancel();
  when_ready_ = nullptr;
  const bool prewarmed = prewarmed_;
  end_prewarm();
  if (view_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(view_, this);
  // Nothing of the site has run in a prewarmed process: it is ended at once rather than left to
  // end with its view, which at the program's exit may come while the process is still setting
  // itself up (it then prints the engine's warning of a closed connection).
  if (prewarmed) webkit_web_view_terminate_web_process(view_);
  guard_.reset();
  discard_(std::exchange(view_, nullptr));
}

void SpareView::on_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* self = static_cast<SpareView*>(data);
  self->ready_ = true;
  if (!self->rest_.waiting()) self->rest_.start_coarse(kRest, [self] { self->rested(); });
  if (self->when_ready_) {
    self->ready_call_.start(std::chrono::milliseconds(0), [self] {
      std::function<void()> ready = std::exchange(self->when_ready_, nullptr);
      ready();
    });
  }
}

void SpareView::rested() {
  // Hidden for ten seconds, a view loses its picture in the engine, and when it shows again the
  // program waits for the site's process to paint (up to half a second), at the next load's
  // commit, while the site's script runs. A view put aside for longer than a short period is
  // therefore shown beneath the others after all: it paints about:blank once per period.
  gtk_overlay_reorder_overlay(layer_, GTK_WIDGET(view_), 0);
  gtk_widget_show(GTK_WIDGET(view_));
}

}  // namespace veloria::shell
