#include "shell/site/site_stage.h"

#include "base/startup_timeline.h"
#include "rules/page_zoom.h"
#include "rules/recovery_notice.h"
#include "shell/keepalive/process_end.h"
#include "shell/site/view_rules.h"
#include "shell/ui_thread.h"

#include <algorithm>
#include <utility>

namespace veloria::shell {

SiteStage::SiteStage(GtkWindow* window, WebKitWebView* page, Emit emit)
    : window_(window),
      page_(page),
      emit_(std::move(emit)),
      lifetimes_(webkit_web_view_get_context(page)) {
  expect_ui_thread("SiteStage");
  GtkWidget* page_widget = GTK_WIDGET(page);
  g_object_ref(page_widget);
  gtk_container_remove(GTK_CONTAINER(window), page_widget);
  GtkWidget* stage = gtk_overlay_new();
  layer_ = gtk_overlay_new();
  // The layer's own child gives it its size; the site views lie over it.
  gtk_container_add(GTK_CONTAINER(layer_), gtk_drawing_area_new());
  // A page laid out for a width of its own keeps its scale when the window changes size.
  g_signal_connect(layer_, "size-allocate", G_CALLBACK(on_layer_resized), this);
  still_ = std::make_unique<SiteStill>(GTK_OVERLAY(layer_));
  spare_ = std::make_unique<SpareView>(GTK_OVERLAY(layer_),
                                       [this](WebKitWebView* view) { discard(view); });
  gtk_container_add(GTK_CONTAINER(stage), layer_);
  gtk_overlay_add_overlay(GTK_OVERLAY(stage), page_widget);
  gtk_container_add(GTK_CONTAINER(window), stage);
  g_object_unref(page_widget);
  cover_ = std::make_unique<PageCover>(window, page);
}

SiteStage::~SiteStage() {
  expect_ui_thread("~SiteStage");
  recovery_.cancel();
  queued_limit_.cancel();
  release(std::move(pending_));
  release(std::move(shown_));
  spare_->drop();
}

services::SitePort::Picture SiteStage::picture() const {
  expect_ui_thread("SiteStage::picture");
  services::SitePort::Picture picture;
  picture.shown = shown_ != nullptr;
  picture.address = shown_ ? shown_->address() : asked_address_;
  if (shown_) picture.shown_since = shown_since_;
  picture.asked_at = asked_at_;
  picture.process_ended = shown_ && shown_->ended();
  picture.latest_load_failed = latest_load_failed_;
  picture.site_recoveries = recoveries_;
  return picture;
}

std::chrono::milliseconds SiteStage::settle_limit(std::optional<std::chrono::milliseconds> period) {
  const std::chrono::milliseconds longest = kSettleLimit;
  if (!period || period->count() <= 0) return longest;
  return std::min(*period / 4, longest);
}

services::SitePort::Load SiteStage::load(const std::string& address,
                                         const services::SitePort::LoadOptions& options) {
  expect_ui_thread("SiteStage::load");
  base::timeline_mark("site load asked");
  asked_address_ = address;
  asked_at_ = Clock::now();
  // A load that waits for its turn gives way to the one asked for now.
  if (pending_ && pending_waits_) release(std::move(pending_), true);
  // Held loads take turns with other addresses: the refusals count for them all together.
  if (!options.hold && address != counted_address_) {
    refusals_->fill(0);
    counted_address_ = address;
  }
  // What was shown or loading for another address is of no use for this one, unless the page
  // shows several in turn.
  if (!options.hold && pending_ && pending_->address() != address) release(std::move(pending_));
  if (!options.hold && shown_ && shown_->address() != address) {
    release(std::move(shown_));
    cover_->set_site_shown(false);
    gtk_widget_grab_focus(GTK_WIDGET(page_));
  }
  if (pending_) {
    if (Clock::now() - pending_->started() < kLoadLimit) return {pending_->id(), false};
    finish("timeout");
  }
  if (queued_) {
    if (!options.hold && queued_->address == address) return {queued_->id, false};
    // It gives way to the one asked for now, as a held load that waits does.
    queued_.reset();
  }
  const std::uint32_t id = next_id_++;
  if (spare_->clearing()) {
    queued_ = QueuedLoad{id, address, options};
    spare_->on_ready([this] { start_queued(); });
    queued_limit_.start(kSpareWait, [this] { start_queued(); });
    return {id, true};
  }
  queued_limit_.cancel();
  begin_load(id, address, options);
  return {id, true};
}

void SiteStage::begin_load(std::uint32_t id, const std::string& address,
                           const services::SitePort::LoadOptions& options) {
  pending_ = create_site(id, address, options.width);
  pending_held_ = options.hold;
  pending_waits_ = false;
  show_asked_ = false;
  recovery_options_ = options;
  recovery_options_.hold = false;
  pending_->begin(lifetimes_, settle_limit(options.period));
}

void SiteStage::start_queued() {
  queued_limit_.cancel();
  spare_->on_ready(nullptr);
  if (!queued_) return;
  QueuedLoad load = std::move(*queued_);
  queued_.reset();
  begin_load(load.id, load.address, load.options);
  show_asked_ = load.show_asked;
}

bool SiteStage::show(std::uint32_t id) {
  expect_ui_thread("SiteStage::show");
  if (shown_ && shown_->id() == id) return true;
  if (queued_ && queued_->id == id) {
    queued_->show_asked = true;
    return true;
  }
  if (!pending_ || pending_->id() != id) return false;
  show_asked_ = true;
  if (pending_waits_) swap_in();
  return true;
}

std::optional<services::SitePort::Shown> SiteStage::shown() const {
  expect_ui_thread("SiteStage::shown");
  if (!shown_) return std::nullopt;
  return services::SitePort::Shown{shown_->address(), shown_->width()};
}

void SiteStage::clear() {
  expect_ui_thread("SiteStage::clear");
  recovery_.cancel();
  queued_.reset();
  queued_limit_.cancel();
  release(std::move(pending_));
  pending_waits_ = false;
  release(std::move(shown_));
  asked_address_.clear();
  latest_load_failed_ = false;
  // A prewarmed view has shown nothing of the site: it stays for a load asked for right after.
  if (spare_->prewarmed()) {
    spare_->let_go_soon();
  } else {
    spare_->drop();
  }
  still_->hide();
  cover_->set_site_shown(false);
  // The page's own views (home, settings) take the keys again.
  gtk_widget_grab_focus(GTK_WIDGET(page_));
}

void SiteStage::prewarm() {
  expect_ui_thread("SiteStage::prewarm");
  if (shown_ || pending_ || spare_->holds()) return;
  WebKitWebView* view = make_view(nullptr);
  gtk_overlay_add_overlay(GTK_OVERLAY(layer_), GTK_WIDGET(view));
  spare_->prewarm(view, ++processes_started_);
  base::timeline_mark("site process prewarmed");
}

bool SiteStage::renew_process() {
  expect_ui_thread("SiteStage::renew_process");
  if (!shown_ && !pending_ && !queued_) return false;
  fresh_process_ = true;
  return true;
}

void SiteStage::cover(const std::vector<services::SitePort::Area>& areas) {
  expect_ui_thread("SiteStage::cover");
  cover_->set(areas);
}

std::unique_ptr<SiteView> SiteStage::create_site(std::uint32_t id, const std::string& address,
                                                 std::optional<double> width) {
  // The site views share one web content process: each is related to the view shown before it
  // (unless that one's process has ended), or to the view put aside when none is shown. The
  // first one starts the site's own process. The view put aside is used again where it can be:
  // one that has not yet loaded its about:blank (a prewarmed one whose process is still
  // starting) cannot, and the new view joins its process instead.
  const bool fresh = std::exchange(fresh_process_, false);
  if (fresh) spare_->drop();
  unsigned process = spare_->process();
  WebKitWebView* view = spare_->take();
  const bool reused = view != nullptr;
  base::timeline_mark(reused ? "site view taken from aside" : "site view made");
  if (!reused) {
    WebKitWebView* related = nullptr;
    if (!fresh && shown_ && !shown_->ended()) {
      related = shown_->view();
      process = shown_->process();
    } else if (!fresh && spare_->holds()) {
      related = spare_->view();
      spare_->share_process();
    } else {
      process = ++processes_started_;
    }
    view = make_view(related);
  }
  SiteView::Hooks hooks;
  hooks.load_over = [this](SiteView& site, const char* reason) {
    if (&site == pending_.get()) finish(reason);
  };
  hooks.process_ended = [this](SiteView& site, WebKitWebProcessTerminationReason reason) {
    on_process_ended(site, reason);
  };
  hooks.no_answer = [this](SiteView& site) { on_no_answer(site); };
  auto site = std::make_unique<SiteView>(view, id, address, process, refusals_, std::move(hooks));
  // Before the load starts, so that its first picture is already at its scale.
  site->set_width(width);
  apply_zoom(*site);

  // Beneath the one shown, until its load has ended well. The view put aside, unless it has
  // rested long enough to be shown already, stays hidden until the site's document has replaced
  // about:blank in it (see SiteView); a new one has no size yet and is shown at once.
  GtkWidget* widget = GTK_WIDGET(view);
  if (!reused) gtk_overlay_add_overlay(GTK_OVERLAY(layer_), widget);
  gtk_overlay_reorder_overlay(GTK_OVERLAY(layer_), widget, 0);
  if (!reused) gtk_widget_show(widget);
  return site;
}

WebKitWebView* SiteStage::make_view(WebKitWebView* related) {
  WebKitWebView* view = new_web_view(webkit_web_view_get_context(page_), related,
                                     webkit_web_view_get_settings(page_));
  apply_view_rules(view, true);
  lifetimes_.watch(view);
  g_signal_connect(view, "draw", G_CALLBACK(on_site_draw), this);
  return view;
}

void SiteStage::finish(const char* reason) {
  pending_->stop();
  latest_load_failed_ = reason != nullptr;
  if (reason != nullptr) {
    std::unique_ptr<SiteView> site = std::move(pending_);
    pending_waits_ = false;
    report(*site, reason, false);
    release(std::move(site), true);
    return;
  }
  if (pending_held_ && !show_asked_) {
    // Beneath the picture, painted, until the page asks for it at its turn.
    pending_waits_ = true;
    report(*pending_, nullptr, false, true, true);
    return;
  }
  swap_in();
}

void SiteStage::swap_in() {
  std::unique_ptr<SiteView> site = std::move(pending_);
  pending_waits_ = false;
  std::unique_ptr<SiteView> old = std::move(shown_);
  shown_ = std::move(site);
  shown_since_ = std::chrono::system_clock::now();
  gtk_overlay_reorder_overlay(GTK_OVERLAY(layer_), GTK_WIDGET(shown_->view()), -1);
  release(std::move(old), true);
  still_->hide();
  still_->take(shown_->view());
  cover_->set_site_shown(true, true);
  // The site in front has the keyboard, as a browser window in front has: a live dashboard that
  // plays only while focused plays, and a field it focuses takes typed keys.
  gtk_widget_grab_focus(GTK_WIDGET(shown_->view()));
  report(*shown_, nullptr, true);
  base::timeline_mark("site shown");
}

void SiteStage::on_process_ended(SiteView& site, WebKitWebProcessTerminationReason reason) {
  if (&site == pending_.get()) {
    const std::string address = site.address();
    finish("ended");
    // With nothing on the screen (the first load, or a load after a failure), the site is
    // loaded again as after the end of a picture's process, not only at the next tick.
    if (!shown_) recover_later(address, reason);
    return;
  }
  if (&site != shown_.get()) return;
  spare_->drop();  // it ran in the same process
  still_->show();
  // The picture is old from now on: the page marks it.
  report(site, "ended", false, false);
  recover_later(site.address(), reason);
}

void SiteStage::on_no_answer(const SiteView& site) {
  failures_.count(site.address(), site.failure("no-answer"));
  if (!emit_) return;
  emit_(kSiteSlowEvent, nlohmann::json{{"id", site.id()},
                                       {"address", site.address()},
                                       {"waited", kNoAnswerLimit.count()},
                                       {"limit", kLoadLimit.count()}});
}

void SiteStage::report(const SiteView& site, const char* reason, bool shown, bool count,
                       bool held) {
  if (reason != nullptr && count) failures_.count(site.address(), site.failure(reason));
  if (!emit_) return;
  nlohmann::json outcome = site.outcome(reason, shown);
  if (held) outcome["held"] = true;
  emit_(kSiteLoadEvent, outcome);
}

void SiteStage::recover_later(const std::string& address,
                              WebKitWebProcessTerminationReason reason) {
  if (recovery_.waiting()) return;
  ++recoveries_;
  const std::chrono::milliseconds delay = rules::announce_recovery(
      brake_, "the site's web content process", termination_reason_text(reason), "the site");
  recovery_address_ = address;
  recovery_.start(delay, [this] { recover(); });
}

void SiteStage::recover() {
  // A load the page started meanwhile brings the site back as well; an address the page has
  // asked for since is not this one's business.
  const bool nothing_live = !shown_ || shown_->ended();
  if (nothing_live && !pending_ && !queued_ && recovery_address_ == counted_address_) {
    load(recovery_address_, recovery_options_);
  }
}

void SiteStage::release(std::unique_ptr<SiteView> site, bool keep) {
  if (!site) return;
  site->stop();
  WebKitWebView* view = site->view();
  gtk_widget_hide(GTK_WIDGET(view));
  // Only a view of the newest process: after a renewal, the old process ends with its views.
  const bool put_aside =
      keep && !site->ended() && !spare_->holds() && site->process() == processes_started_;
  const unsigned process = site->process();
  std::unique_ptr<ContentGuard> guard = put_aside ? site->take_guard() : nullptr;
  site.reset();  // its handlers are gone before about:blank is loaded in the view put aside
  if (put_aside) {
    spare_->put_aside(view, process, std::move(guard));
  } else {
    discard(view);
  }
}

void SiteStage::discard(WebKitWebView* view) {
  g_signal_handlers_disconnect_by_data(view, this);
  lifetimes_.unwatch(view);
  // Destroyed only after the signal that may have brought us here has returned.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer view) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(view));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

void SiteStage::apply_zoom(const SiteView& site) {
  set_kept_zoom(site.view(),
                rules::page_zoom(gtk_widget_get_allocated_width(layer_), site.width()));
}

void SiteStage::on_layer_resized(GtkWidget*, GdkRectangle*, gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  if (self->shown_) self->apply_zoom(*self->shown_);
  if (self->pending_) self->apply_zoom(*self->pending_);
}

gboolean SiteStage::on_site_draw(GtkWidget* widget, cairo_t*, gpointer data) {
  // Only the site view on top is ever seen: the others lie beneath it, or beneath the page while
  // nothing is shown. Painting a view makes the engine wait on this thread, up to half a second,
  // for its web content process to hand over a picture it does not have yet (a view that is new,
  // or shown again, or resized), and the site's process is busy loading just then: on two busy
  // cores the page's calls then waited, and a reload came late. The views beneath paint only once
  // one of them is on top, after its load has ended and its picture was handed over.
  auto* self = static_cast<SiteStage*>(data);
  const bool on_top = self->shown_ && GTK_WIDGET(self->shown_->view()) == widget;
  return on_top ? FALSE : TRUE;
}

}  // namespace veloria::shell
