#include "shell/site/site_stage.h"

#include "assets/site_address_refusal.h"
#include "rules/address_text.h"
#include "rules/decimal_text.h"
#include "rules/report_count.h"
#include "shell/keepalive/process_end.h"
#include "shell/site/fresh_load.h"
#include "shell/site/view_rules.h"
#include "shell/ui_thread.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace veloria::shell {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The isolated script world of the program's questions to a site.
constexpr char kWatchdogWorld[] = "veloria-watchdog";

json describe_certificate(GTlsCertificate* certificate) {
  if (certificate == nullptr) return nullptr;
  gchar* holder = g_tls_certificate_get_subject_name(certificate);
  GByteArray* der = nullptr;
  g_object_get(certificate, "certificate", &der, nullptr);
  std::string fingerprint;
  if (der != nullptr) {
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, der->data, der->len);
    for (const char* c = digest; *c != '\0'; c += 2) {
      if (!fingerprint.empty()) fingerprint += ':';
      fingerprint += g_ascii_toupper(c[0]);
      if (c[1] != '\0') fingerprint += g_ascii_toupper(c[1]);
      if (c[1] == '\0') break;
    }
    g_free(digest);
    g_byte_array_unref(der);
  }
  json described = {{"holder", holder != nullptr ? holder : ""}, {"fingerprint", fingerprint}};
  g_free(holder);
  return described;
}

// Why a load failed in the network, in the terms the page explains: the host's name unknown, no
// connection to it, or another network error.
const char* network_reason(const GError* error) {
  if (error == nullptr) return "network";
  if (error->domain == G_RESOLVER_ERROR) return "unknown-host";
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_CONNECTION_CLOSED:
        return "no-connection";
      default:
        break;
    }
  }
  return "network";
}

}  // namespace

struct SiteStage::Site {
  std::uint32_t id = 0;
  std::string address;
  WebKitWebView* view = nullptr;  // owned by the layer
  std::unique_ptr<ContentGuard> guard;
  std::unique_ptr<HangWatchdog> watchdog;
  Clock::time_point started;
  std::optional<std::string> error;
  const char* network_reason = "network";
  json certificate = nullptr;
  bool ended = false;
  // The memory cache is being emptied before the load starts (begin_load).
  GCancellable* forgetting = nullptr;
  guint forget_timer = 0;  // the load starts all the same when this fires first
  // The server's answer has not come yet when this fires (on_no_answer).
  guint no_answer_timer = 0;
  bool answered = false;
  unsigned process = 0;  // which of the site's processes it runs in, counted from 1
  bool sign_in = false;  // the server asked for a sign-in, which was cancelled
  // How long a good load waits at most for its page to settle (await_settled).
  std::chrono::milliseconds settle_limit{kSettleLimit};
  // The view's requests under way (each one's resource held, its "finished" connected), and
  // whether the load has ended well and its page is being waited for.
  std::vector<WebKitWebResource*> in_flight;
  bool settling = false;
  guint quiet_timer = 0;   // kQuietTime without a request: settled
  guint settle_timer = 0;  // the settle limit
  // Waiting for the first picture of a good load (await_picture).
  GCancellable* painting = nullptr;
  guint paint_timer = 0;
  // The engine broke the load off by itself (not a failure of the site's), and whether the load
  // was started once more for it; that one's navigation is held until `held_timer` fires.
  bool broken_off = false;
  bool retried = false;
  bool hold_navigation = false;
  WebKitPolicyDecision* held = nullptr;
  guint held_timer = 0;
};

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
  // The last picture, while the site's process that painted it is gone; above the site views.
  still_ = gtk_drawing_area_new();
  g_signal_connect(still_, "draw", G_CALLBACK(on_still_draw), this);
  gtk_widget_set_no_show_all(still_, TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(layer_), still_);
  gtk_container_add(GTK_CONTAINER(stage), layer_);
  gtk_overlay_add_overlay(GTK_OVERLAY(stage), page_widget);
  gtk_container_add(GTK_CONTAINER(window), stage);
  g_object_unref(page_widget);
  g_signal_connect(page_widget, "realize", G_CALLBACK(on_page_realized), this);
  g_signal_connect(page_widget, "draw", G_CALLBACK(on_page_draw), this);
}

SiteStage::~SiteStage() {
  expect_ui_thread("~SiteStage");
  g_signal_handlers_disconnect_by_data(page_, this);
  if (recovery_timer_ != 0) g_source_remove(recovery_timer_);
  release(std::move(pending_));
  release(std::move(shown_));
  drop_spare();
  cairo_region_destroy(cover_);
  if (still_picture_ != nullptr) cairo_surface_destroy(still_picture_);
}

std::chrono::milliseconds SiteStage::settle_limit(std::optional<std::chrono::milliseconds> period) {
  const std::chrono::milliseconds longest = kSettleLimit;
  if (!period || period->count() <= 0) return longest;
  return std::min(*period / 4, longest);
}

services::SitePort::Load SiteStage::load(const std::string& address,
                                         std::optional<std::chrono::milliseconds> period) {
  expect_ui_thread("SiteStage::load");
  if (address != counted_address_) {
    refusals_->fill(0);
    counted_address_ = address;
  }
  // What was shown or loading for another address is of no use for this one.
  if (pending_ && pending_->address != address) release(std::move(pending_));
  if (shown_ && shown_->address != address) {
    release(std::move(shown_));
    shape_page();
    gtk_widget_grab_focus(GTK_WIDGET(page_));
  }
  if (pending_) {
    if (Clock::now() - pending_->started < kLoadLimit) return {pending_->id, false};
    finish("timeout");
  }
  pending_ = create_site(address);
  pending_->settle_limit = settle_limit(period);
  recovery_period_ = period;
  begin_load();
  return {pending_->id, true};
}

void SiteStage::begin_load() {
  // What the engine's memory cache holds of the site would be shown without asking its server:
  // it is emptied first (see fresh_load.h). The load itself asks the server again for the
  // document.
  Site& site = *pending_;
  // Sent before the load, on the same way to the site's process.
  lifetimes_.publish();
  site.forgetting = g_cancellable_new();
  forget_memory_cache(webkit_web_view_get_website_data_manager(site.view), site.forgetting,
                      on_memory_cache_forgotten, this);
  // Every web content process of the program answers that request, a hung one only once the
  // watchdog has ended it: the site is not kept waiting for it.
  site.forget_timer =
      g_timeout_add(static_cast<guint>(kForgetLimit.count()), on_forget_limit, this);
  site.no_answer_timer =
      g_timeout_add_seconds(static_cast<guint>(kNoAnswerLimit.count()), on_no_answer, this);
}

void SiteStage::on_memory_cache_forgotten(GObject* manager, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  static unsigned long failures = 0;
  if (error != nullptr && !cancelled && rules::is_report_count(++failures)) {
    // The load goes ahead all the same: its document is asked for anew in any case.
    std::fprintf(stderr,
                 "veloria-display: the web engine's memory cache was not emptied (%lu times): %s\n",
                 failures, error->message);
  }
  g_clear_error(&error);
  // The load started without waiting for the answer, or was given up or released: `data` may be
  // gone.
  if (cancelled) return;
  static_cast<SiteStage*>(data)->start_load();
}

gboolean SiteStage::on_forget_limit(gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  self->pending_->forget_timer = 0;
  self->start_load();
  return G_SOURCE_REMOVE;
}

void SiteStage::start_load() {
  Site& site = *pending_;
  if (site.forget_timer != 0) g_source_remove(site.forget_timer);
  site.forget_timer = 0;
  // Its answer, should it still come, is not waited for.
  g_cancellable_cancel(site.forgetting);
  g_clear_object(&site.forgetting);
  load_revalidating(site.view, site.address);
}

gboolean SiteStage::on_no_answer(gpointer data) {
  // A server that took the connection and sends nothing would leave a plain wall for the load's
  // whole minute: the page hears of it, and the load goes on.
  auto* self = static_cast<SiteStage*>(data);
  Site& site = *self->pending_;
  site.no_answer_timer = 0;
  if (site.answered) return G_SOURCE_REMOVE;
  self->report_failure(site, "no-answer", 0);
  if (self->emit_) {
    self->emit_(kSiteSlowEvent, json{{"id", site.id},
                                     {"address", site.address},
                                     {"waited", kNoAnswerLimit.count()},
                                     {"limit", kLoadLimit.count()}});
  }
  return G_SOURCE_REMOVE;
}

void SiteStage::clear() {
  expect_ui_thread("SiteStage::clear");
  if (recovery_timer_ != 0) g_source_remove(recovery_timer_);
  recovery_timer_ = 0;
  release(std::move(pending_));
  release(std::move(shown_));
  drop_spare();
  hide_still();
  shape_page();
  // The page's own views (home, settings) take the keys again.
  gtk_widget_grab_focus(GTK_WIDGET(page_));
}

bool SiteStage::renew_process() {
  expect_ui_thread("SiteStage::renew_process");
  if (!shown_ && !pending_) return false;
  fresh_process_ = true;
  return true;
}

void SiteStage::cover(const std::vector<services::SitePort::Area>& areas) {
  expect_ui_thread("SiteStage::cover");
  cairo_region_destroy(cover_);
  cover_ = cairo_region_create();
  for (const auto& area : areas) {
    const cairo_rectangle_int_t rectangle{area.x, area.y, area.width, area.height};
    cairo_region_union_rectangle(cover_, &rectangle);
  }
  shape_page();
}

std::unique_ptr<SiteStage::Site> SiteStage::create_site(const std::string& address) {
  auto site = std::make_unique<Site>();
  site->id = next_id_++;
  site->address = address;
  site->started = Clock::now();

  // The site views share one web content process: each is related to the view shown before it
  // (unless that one's process has ended). The first one starts the site's own process. The
  // view put aside at the last swap is used again where it can be: the engine keeps some of the
  // bookkeeping of every view it has ever made in this process, so a new view at every load
  // would make the program grow.
  const bool fresh = fresh_process_;
  fresh_process_ = false;
  if (fresh) drop_spare();
  // Only once its about:blank has loaded: an event of that load arriving later would be taken
  // for one of the site's.
  const bool reused = spare_ != nullptr && spare_ready_;
  if (reused) {
    g_signal_handlers_disconnect_by_func(spare_, reinterpret_cast<gpointer>(on_spare_loaded), this);
    if (spare_rest_timer_ != 0) g_source_remove(spare_rest_timer_);
    spare_rest_timer_ = 0;
    site->view = spare_;
    site->process = spare_process_;
    // A new guard below, after the handlers that must run before it.
    spare_guard_.reset();
    spare_ = nullptr;
  } else {
    WebKitWebView* related = !fresh && shown_ && !shown_->ended ? shown_->view : nullptr;
    WebKitSettings* settings = webkit_web_view_get_settings(page_);
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    GObject* object =
        related != nullptr
            ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                 "settings", settings, "user-content-manager",
                                                 content, "website-policies", policies, nullptr))
            : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                 webkit_web_view_get_context(page_), "settings",
                                                 settings, "user-content-manager", content,
                                                 "website-policies", policies, nullptr));
    g_object_unref(policies);
    g_object_unref(content);
    site->view = WEBKIT_WEB_VIEW(object);
    site->process = related != nullptr ? shown_->process : ++processes_started_;
    apply_view_rules(site->view, true);
    lifetimes_.watch(site->view);
    // The view put aside keeps the one it got when it was put aside.
    g_signal_connect(site->view, "draw", G_CALLBACK(on_site_draw), this);
  }

  GtkWidget* widget = GTK_WIDGET(site->view);
  g_signal_connect(site->view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(site->view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(site->view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(site->view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
  g_signal_connect(site->view, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(site->view, "resource-load-started", G_CALLBACK(on_resource_started), this);
  // Before the guard, which cancels it.
  g_signal_connect(site->view, "authenticate", G_CALLBACK(on_authenticate), this);
  site->guard = std::make_unique<ContentGuard>(site->view, refusals_);
  site->watchdog =
      std::make_unique<HangWatchdog>(site->view, "the site's web content process", kWatchdogWorld);

  // Beneath the one shown, until its load has ended well. The view put aside, unless it has
  // rested long enough to be shown already, stays hidden until the site's document has replaced
  // about:blank in it (see on_load_changed); a new one has no size yet and is shown at once.
  if (!reused) gtk_overlay_add_overlay(GTK_OVERLAY(layer_), widget);
  gtk_overlay_reorder_overlay(GTK_OVERLAY(layer_), widget, 0);
  if (!reused) gtk_widget_show(widget);
  return site;
}

SiteStage::Site* SiteStage::site_of(WebKitWebView* view) const {
  if (pending_ && pending_->view == view) return pending_.get();
  if (shown_ && shown_->view == view) return shown_.get();
  return nullptr;
}

gboolean SiteStage::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && assets::site_address_refusal(uri) == std::string("own-origin")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      auto* self = static_cast<SiteStage*>(data);
      if (Site* site = self->site_of(view);
          site != nullptr && site == self->pending_.get() && site->hold_navigation) {
        site->hold_navigation = false;
        site->held = WEBKIT_POLICY_DECISION(g_object_ref(decision));
        site->held_timer =
            g_timeout_add(static_cast<guint>(kRetryHold.count()), on_retry_hold, self);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // What the engine cannot show would be a download: a wall screen keeps no files.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

gboolean SiteStage::on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError* error,
                                   gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  Site* site = self->site_of(view);
  // Nothing of the program's stops a site's load: released views hear no more signals. Broken off
  // all the same, it was the engine (see retry_broken_off).
  if (site != nullptr && site == self->pending_.get() && !site->retried && !site->error &&
      site->certificate.is_null() && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    site->broken_off = true;
    return TRUE;
  }
  if (site != nullptr && !site->error) {
    site->error = error != nullptr ? error->message : "failed";
    site->network_reason = network_reason(error);
  }
  return TRUE;  // no error page of the engine's: the page says what failed
}

gboolean SiteStage::on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest*,
                                    gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  if (Site* site = self->site_of(view); site != nullptr) site->sign_in = true;
  return FALSE;
}

gboolean SiteStage::on_tls_errors(WebKitWebView* view, gchar*, GTlsCertificate* certificate,
                                  GTlsCertificateFlags, gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  if (Site* site = self->site_of(view); site != nullptr) {
    site->certificate = describe_certificate(certificate);
    if (!site->error) site->error = "the certificate is not trusted";
  }
  return FALSE;
}

void SiteStage::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  // What happens when a site view changes its document: its watchdog asks the new one; a load
  // that finished is judged (the first one in a view beneath is swapped in once painted).
  if (event == WEBKIT_LOAD_COMMITTED) {
    if (Site* site = self->site_of(view)) {
      site->watchdog->document_committed();
      site->answered = true;
    }
    // The view put aside is shown once the site's document is in it: shown earlier it would
    // paint about:blank for nothing, at every tick, and keep its process busy when the load
    // should start. The new document sees itself hidden only until then; the engine releases
    // the timers it held back meanwhile when the view shows.
    if (self->pending_ && self->pending_->view == view) gtk_widget_show(GTK_WIDGET(view));
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED || !self->pending_ || self->pending_->view != view) return;
  const Site& site = *self->pending_;
  if (site.broken_off) {
    self->retry_broken_off();
  } else if (!site.certificate.is_null()) {
    self->finish("certificate");
  } else if (site.error) {
    self->finish(site.sign_in ? "sign-in" : site.network_reason);
  } else if (g_strcmp0(webkit_web_view_get_uri(view), "about:blank") == 0) {
    // The engine refuses some ports (those of mail, news and other such services) without
    // reporting a failure: it ends the load with about:blank in place of the address.
    self->finish("restricted-port");
  } else {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response =
        resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
    const guint status = response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
    if (status == 0 || (status >= 200 && status < 400)) {
      self->await_settled();
    } else {
      self->finish("status");
    }
  }
}

void SiteStage::retry_broken_off() {
  // The engine opens a connection to the server as soon as a load is asked for, and the load
  // itself may go out on that connection before its handshake has ended. When the engine refuses
  // the server's certificate there, it breaks off the connection and with it the load, which then
  // ends "cancelled" instead of naming the certificate. Once more, then, with the navigation held
  // until the new early connection has had its handshake; a second break is reported.
  Site& site = *pending_;
  site.broken_off = false;
  site.retried = true;
  site.hold_navigation = true;
  load_revalidating(site.view, site.address);
}

gboolean SiteStage::on_retry_hold(gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  Site& site = *self->pending_;
  site.held_timer = 0;
  webkit_policy_decision_use(site.held);
  g_clear_object(&site.held);
  return G_SOURCE_REMOVE;
}

void SiteStage::on_resource_started(WebKitWebView* view, WebKitWebResource* resource,
                                    WebKitURIRequest*, gpointer data) {
  // Only the load beneath is waited for; what the view shown requests changes nothing.
  auto* self = static_cast<SiteStage*>(data);
  if (!self->pending_ || self->pending_->view != view) return;
  Site& site = *self->pending_;
  if (site.painting != nullptr) return;  // settled, or its wait is over
  site.in_flight.push_back(WEBKIT_WEB_RESOURCE(g_object_ref(resource)));
  // Emitted after "failed" too: every request ends with it.
  g_signal_connect(resource, "finished", G_CALLBACK(on_resource_finished), self);
  if (site.quiet_timer != 0) g_source_remove(site.quiet_timer);
  site.quiet_timer = 0;
}

void SiteStage::on_resource_finished(WebKitWebResource* resource, gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  // Connected only while its site is the pending one (forget_requests disconnects it).
  Site& site = *self->pending_;
  g_signal_handlers_disconnect_by_func(resource, reinterpret_cast<gpointer>(on_resource_finished),
                                       self);
  auto it = std::find(site.in_flight.begin(), site.in_flight.end(), resource);
  if (it != site.in_flight.end()) {
    site.in_flight.erase(it);
    g_object_unref(resource);
  }
  if (site.settling && site.in_flight.empty()) self->await_quiet();
}

void SiteStage::forget_requests(Site& site) {
  for (WebKitWebResource* resource : site.in_flight) {
    g_signal_handlers_disconnect_by_func(resource, reinterpret_cast<gpointer>(on_resource_finished),
                                         this);
    g_object_unref(resource);
  }
  site.in_flight.clear();
}

void SiteStage::await_settled() {
  // A single-page application's load ends before it has drawn anything: its scripts then ask
  // for its data, and draw once that has come. Swapped in at once, the new view would show its
  // splash and half-built charts where the old picture could have stayed. So it waits until its
  // requests have gone quiet, for a quarter of the refresh period at most, so that each picture
  // is shown well before the next load.
  Site& site = *pending_;
  if (site.settling || site.painting != nullptr) return;
  site.settling = true;
  site.settle_timer =
      g_timeout_add(static_cast<guint>(site.settle_limit.count()), on_settle_limit, this);
  if (site.in_flight.empty()) await_quiet();
}

void SiteStage::await_quiet() {
  Site& site = *pending_;
  if (site.quiet_timer != 0) g_source_remove(site.quiet_timer);
  site.quiet_timer = g_timeout_add(static_cast<guint>(kQuietTime.count()), on_quiet, this);
}

gboolean SiteStage::on_quiet(gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  self->pending_->quiet_timer = 0;
  self->await_picture();
  return G_SOURCE_REMOVE;
}

gboolean SiteStage::on_settle_limit(gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  self->pending_->settle_timer = 0;
  self->await_picture();
  return G_SOURCE_REMOVE;
}

void SiteStage::await_picture() {
  // The load has ended, but the view beneath may not have painted it yet: swapped in now, it
  // would show blank for a moment. Two animation frames of the site's, counted in an isolated
  // world of the program's, mean a picture painted and handed over; the engine passes it before
  // the answer. A site that paints no frames (a hung one) is swapped in after kPaintLimit.
  Site& site = *pending_;
  if (site.painting != nullptr) return;
  site.settling = false;
  if (site.quiet_timer != 0) g_source_remove(site.quiet_timer);
  site.quiet_timer = 0;
  if (site.settle_timer != 0) g_source_remove(site.settle_timer);
  site.settle_timer = 0;
  forget_requests(site);
  site.painting = g_cancellable_new();
  static constexpr char kTwoFrames[] =
      "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
      "return true;";
  webkit_web_view_call_async_javascript_function(site.view, kTwoFrames, -1, nullptr, kWatchdogWorld,
                                                 nullptr, site.painting, on_painted, this);
  site.paint_timer = g_timeout_add(static_cast<guint>(kPaintLimit.count()), on_paint_limit, this);
}

void SiteStage::on_painted(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  if (cancelled) return;  // the view was released: `data` may be gone
  auto* self = static_cast<SiteStage*>(data);
  if (self->pending_ && self->pending_->view == WEBKIT_WEB_VIEW(view)) self->finish(nullptr);
}

gboolean SiteStage::on_paint_limit(gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  self->pending_->paint_timer = 0;
  self->finish(nullptr);
  return G_SOURCE_REMOVE;
}

void SiteStage::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                              gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  if (self->pending_ && self->pending_->view == view) {
    self->pending_->ended = true;
    const std::string address = self->pending_->address;
    self->finish("ended");
    // With nothing on the screen (the first load, or a load after a failure), the site is
    // loaded again as after the end of a picture's process, not only at the next tick.
    if (!self->shown_) self->recover_later(address, reason);
  }
  if (!self->shown_ || self->shown_->view != view) return;
  self->shown_->ended = true;
  self->drop_spare();  // it ran in the same process
  self->show_still();
  // The picture is old from now on: the page marks it.
  self->report(*self->shown_, "ended", false, false);
  self->recover_later(self->shown_->address, reason);
}

void SiteStage::recover_later(const std::string& address,
                              WebKitWebProcessTerminationReason reason) {
  if (recovery_timer_ != 0) return;
  const std::chrono::milliseconds delay = brake_.next_delay(rules::RecoveryBrake::Clock::now());
  std::fprintf(stderr,
               "veloria-display: the site's web content process %s; loading the site again in "
               "%s s\n",
               termination_reason_text(reason),
               rules::decimal_text(static_cast<double>(delay.count()) / 1000.0, 1).c_str());
  recovery_address_ = address;
  recovery_timer_ = g_timeout_add(static_cast<guint>(delay.count()), on_recover, this);
}

gboolean SiteStage::on_recover(gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  self->recovery_timer_ = 0;
  // A load the page started meanwhile brings the site back as well; an address the page has
  // asked for since is not this one's business.
  const bool nothing_live = !self->shown_ || self->shown_->ended;
  if (nothing_live && !self->pending_ && self->recovery_address_ == self->counted_address_) {
    self->load(self->recovery_address_, self->recovery_period_);
  }
  return G_SOURCE_REMOVE;
}

void SiteStage::take_still(WebKitWebView* view) {
  // A copy of the picture the view holds now, in this process: kept to be shown should the
  // site's process end, since the view drops its picture with its process.
  GtkWidget* widget = GTK_WIDGET(view);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (width <= 0 || height <= 0) return;
  if (still_picture_ == nullptr || cairo_image_surface_get_width(still_picture_) != width ||
      cairo_image_surface_get_height(still_picture_) != height) {
    if (still_picture_ != nullptr) cairo_surface_destroy(still_picture_);
    still_picture_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  }
  cairo_t* cr = cairo_create(still_picture_);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(still_picture_);
}

void SiteStage::show_still() {
  if (still_picture_ == nullptr) return;
  gtk_overlay_reorder_overlay(GTK_OVERLAY(layer_), still_, -1);
  gtk_widget_show(still_);
}

void SiteStage::hide_still() {
  gtk_widget_hide(still_);
}

gboolean SiteStage::on_still_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<SiteStage*>(data);
  if (self->still_picture_ == nullptr) return FALSE;
  cairo_set_source_surface(cr, self->still_picture_, 0, 0);
  cairo_paint(cr);
  return TRUE;
}

void SiteStage::on_page_realized(GtkWidget*, gpointer data) {
  static_cast<SiteStage*>(data)->shape_page();
}

void SiteStage::stop_waiting(Site& site) {
  if (site.forgetting != nullptr) {
    g_cancellable_cancel(site.forgetting);
    g_clear_object(&site.forgetting);
  }
  if (site.forget_timer != 0) g_source_remove(site.forget_timer);
  site.forget_timer = 0;
  if (site.no_answer_timer != 0) g_source_remove(site.no_answer_timer);
  site.no_answer_timer = 0;
  if (site.held_timer != 0) g_source_remove(site.held_timer);
  site.held_timer = 0;
  if (site.held != nullptr) {
    webkit_policy_decision_ignore(site.held);
    g_clear_object(&site.held);
  }
  if (site.quiet_timer != 0) g_source_remove(site.quiet_timer);
  site.quiet_timer = 0;
  if (site.settle_timer != 0) g_source_remove(site.settle_timer);
  site.settle_timer = 0;
  site.settling = false;
  forget_requests(site);
  if (site.paint_timer != 0) g_source_remove(site.paint_timer);
  site.paint_timer = 0;
  if (site.painting != nullptr) {
    g_cancellable_cancel(site.painting);
    g_clear_object(&site.painting);
  }
}

void SiteStage::finish(const char* reason) {
  std::unique_ptr<Site> site = std::move(pending_);
  stop_waiting(*site);
  if (reason != nullptr) {
    report(*site, reason, false);
    release(std::move(site), true);
    return;
  }
  std::unique_ptr<Site> old = std::move(shown_);
  shown_ = std::move(site);
  gtk_overlay_reorder_overlay(GTK_OVERLAY(layer_), GTK_WIDGET(shown_->view), -1);
  release(std::move(old), true);
  hide_still();
  take_still(shown_->view);
  // The page says what it draws over the new picture; until then it draws nothing over it.
  cairo_region_destroy(cover_);
  cover_ = cairo_region_create();
  shape_page();
  // The site in front has the keyboard, as a browser window in front has: a live dashboard that
  // plays only while focused plays, and a field it focuses takes typed keys.
  gtk_widget_grab_focus(GTK_WIDGET(shown_->view));
  report(*shown_, nullptr, true);
}

void SiteStage::report(const Site& site, const char* reason, bool shown, bool count) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(site.view);
  WebKitURIResponse* response =
      resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
  const guint status = response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
  if (reason != nullptr && count) report_failure(site, reason, status);
  if (!emit_) return;
  const char* url = webkit_web_view_get_uri(site.view);
  emit_(kSiteLoadEvent, json{{"id", site.id},
                             {"address", site.address},
                             {"url", url != nullptr ? url : site.address},
                             {"status", status},
                             {"error", site.error ? json(*site.error) : json(nullptr)},
                             {"reason", reason != nullptr ? json(reason) : json(nullptr)},
                             {"certificate", site.certificate},
                             {"shown", shown}});
}

void SiteStage::report_failure(const Site& site, const std::string& reason, unsigned status) {
  const unsigned long count = ++failures_[reason];
  if (!rules::is_report_count(count)) return;
  std::string why;
  if (reason == "unknown-host") {
    why = "the host's name is unknown";
  } else if (reason == "no-connection") {
    why = "no connection to the server";
  } else if (reason == "certificate") {
    why = "the server's certificate is not trusted";
    if (site.certificate.is_object()) {
      why += " (holder " + site.certificate.value("holder", "") + ", SHA-256 fingerprint " +
             site.certificate.value("fingerprint", "") + ")";
    }
  } else if (reason == "status") {
    why = "the server answered with HTTP status " + std::to_string(status);
  } else if (reason == "sign-in") {
    why = "the server asks for a sign-in";
  } else if (reason == "restricted-port") {
    why = "the program does not connect to the port of this address";
  } else if (reason == "no-answer") {
    why = "the server has not answered within " + std::to_string(kNoAnswerLimit.count()) + " s";
  } else if (reason == "timeout") {
    why = "the load did not end within " + std::to_string(kLoadLimit.count()) + " s";
  } else if (reason == "ended") {
    why = "the site's web content process ended during the load";
  } else {
    why = "a network error: " + site.error.value_or("unknown");
  }
  if (count == 1) {
    std::fprintf(stderr, "veloria-display: the site %s could not be shown: %s\n",
                 rules::address_for_display(site.address).c_str(), why.c_str());
  } else {
    std::fprintf(stderr, "veloria-display: %lu loads of the site failed: %s\n", count, why.c_str());
  }
}

void SiteStage::shape_page() {
  // Painted again in its new shape, and the site beneath where it no longer paints.
  gtk_widget_queue_draw(GTK_WIDGET(window_));
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(page_));
  if (own == nullptr) return;  // shaped once realised
  // Clicks reach the page only in its cover: the view's window and the one the overlay gave it
  // take none elsewhere, so they reach the site's view beneath.
  const cairo_region_t* shape = shown_ ? cover_ : nullptr;
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(window_));
  for (GdkWindow* w = own; w != nullptr && w != top; w = gdk_window_get_parent(w)) {
    gdk_window_input_shape_combine_region(w, shape, 0, 0);
    if (w != own) break;
  }
}

gboolean SiteStage::on_site_draw(GtkWidget* widget, cairo_t*, gpointer data) {
  // Only the site view on top is ever seen: the others lie beneath it, or beneath the page while
  // nothing is shown. Painting a view makes the engine wait on this thread, up to half a second,
  // for its web content process to hand over a picture it does not have yet (a view that is new,
  // or shown again, or resized), and the site's process is busy loading just then: on two busy
  // cores the page's calls then waited, and a reload came late. The views beneath paint only once
  // one of them is on top, after its load has ended and its picture was handed over.
  auto* self = static_cast<SiteStage*>(data);
  const bool on_top = self->shown_ && GTK_WIDGET(self->shown_->view) == widget;
  return on_top ? FALSE : TRUE;
}

gboolean SiteStage::on_page_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  // While a site is shown the view paints only in its cover, and the site's view beneath shows
  // everywhere else, with nothing blended. The engine's painting ignores a clip it is given, so it
  // paints into a group that is then laid down through the cover alone.
  auto* self = static_cast<SiteStage*>(data);
  if (!self->shown_) return FALSE;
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

void SiteStage::release(std::unique_ptr<Site> site, bool keep) {
  if (!site) return;
  stop_waiting(*site);
  g_signal_handlers_disconnect_by_data(site->view, this);
  site->watchdog.reset();
  gtk_widget_hide(GTK_WIDGET(site->view));
  // Only a view of the newest process: after a renewal, the old process ends with its views.
  if (keep && !site->ended && spare_ == nullptr && site->process == processes_started_) {
    // Put aside for the next load, with nothing of the site running in it meanwhile. Its guard
    // stays: the site's script may still ask for a dialog or a chooser before about:blank
    // replaces it, and one left to the engine would stop the site's whole process.
    spare_ = site->view;
    spare_process_ = site->process;
    spare_guard_ = std::move(site->guard);
    spare_ready_ = false;
    g_signal_connect(spare_, "load-changed", G_CALLBACK(on_spare_loaded), this);
    g_signal_connect(spare_, "draw", G_CALLBACK(on_site_draw), this);
    webkit_web_view_load_uri(spare_, "about:blank");
    return;
  }
  site->guard.reset();
  lifetimes_.unwatch(site->view);
  destroy_later(site->view);
}

void SiteStage::on_spare_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* self = static_cast<SiteStage*>(data);
  self->spare_ready_ = true;
  if (self->spare_rest_timer_ == 0) {
    self->spare_rest_timer_ =
        g_timeout_add_seconds(static_cast<guint>(kSpareRest.count()), on_spare_rested, self);
  }
}

gboolean SiteStage::on_spare_rested(gpointer data) {
  // Hidden for ten seconds, a view loses its picture in the engine, and when it shows again the
  // program waits for the site's process to paint (up to half a second), at the next load's
  // commit, while the site's script runs. A view put aside for longer than a short period is
  // therefore shown beneath the others after all: it paints about:blank once per period.
  auto* self = static_cast<SiteStage*>(data);
  self->spare_rest_timer_ = 0;
  gtk_overlay_reorder_overlay(GTK_OVERLAY(self->layer_), GTK_WIDGET(self->spare_), 0);
  gtk_widget_show(GTK_WIDGET(self->spare_));
  return G_SOURCE_REMOVE;
}

void SiteStage::drop_spare() {
  if (spare_rest_timer_ != 0) g_source_remove(spare_rest_timer_);
  spare_rest_timer_ = 0;
  if (spare_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(spare_, this);
  spare_guard_.reset();
  lifetimes_.unwatch(spare_);
  destroy_later(spare_);
  spare_ = nullptr;
}

void SiteStage::destroy_later(WebKitWebView* view) {
  // Destroyed only after the signal that may have brought us here has returned.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer view) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(view));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

}  // namespace veloria::shell
