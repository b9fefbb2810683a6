#include "shell/site/site_view.h"

#include "assets/site_address_refusal.h"
#include "base/startup_timeline.h"
#include "rules/report_count.h"
#include "shell/site/explicit_lifetimes.h"
#include "shell/site/fresh_load.h"
#include "shell/site/load_outcome.h"
#include "shell/site/view_rules.h"

#include <cstdio>
#include <utility>

namespace veloria::shell {
namespace {

// The isolated script world of the program's questions to a site.
constexpr char kProgramWorld[] = "veloria-watchdog";

}  // namespace

SiteView::SiteView(WebKitWebView* view, std::uint32_t id, std::string address, unsigned process,
                   std::shared_ptr<ContentGuard::Counts> refusals, Hooks hooks)
    : view_(view),
      id_(id),
      address_(std::move(address)),
      process_(process),
      hooks_(std::move(hooks)) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
  // Before the guard, which cancels it.
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), this);
  guard_ = std::make_unique<ContentGuard>(view, std::move(refusals));
  watchdog_ = std::make_unique<HangWatchdog>(view, "the site's web content process", kProgramWorld);
}

SiteView::~SiteView() {
  stop();
  g_signal_handlers_disconnect_by_data(view_, this);
}

void SiteView::begin(ExplicitLifetimes& lifetimes, std::chrono::milliseconds settle_limit) {
  loading_ = true;
  started_ = Clock::now();
  settle_limit_ = settle_limit;
  settle_ = std::make_unique<SettleWait>(view_);
  // Sent before the load, on the same way to the site's process.
  lifetimes.publish();
  forgetting_ = g_cancellable_new();
  forget_memory_cache(webkit_web_view_get_website_data_manager(view_), forgetting_,
                      on_memory_cache_forgotten, this);
  // Every web content process of the program answers that request, a hung one only once its
  // watchdog has ended it: the site is not kept waiting for it.
  base::timeline_mark("site memory cache emptying");
  forget_limit_.start(kForgetLimit, [this] { start_load(); });
  no_answer_.start_coarse(kNoAnswerLimit, [this] {
    // A server that took the connection and sends nothing would leave a plain wall for the
    // load's whole minute: the page hears of it, and the load goes on.
    if (!answered_ && hooks_.no_answer) hooks_.no_answer(*this);
  });
}

void SiteView::on_memory_cache_forgotten(GObject* manager, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error);
  base::timeline_mark("site memory cache emptied");
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  static rules::ReportCount failures;
  if (error != nullptr && !cancelled && failures.add()) {
    // The load goes ahead all the same: its document is asked for anew in any case.
    std::fprintf(stderr,
                 "veloria-display: the web engine's memory cache was not emptied (%lu times): %s\n",
                 failures.count(), error->message);
  }
  g_clear_error(&error);
  // The load started without waiting for the answer, or was stopped: `data` may be gone.
  if (cancelled) return;
  static_cast<SiteView*>(data)->start_load();
}

void SiteView::start_load() {
  base::timeline_mark("site load started");
  forget_limit_.cancel();
  // Its answer, should it still come, is not waited for.
  g_cancellable_cancel(forgetting_);
  g_clear_object(&forgetting_);
  load_revalidating(view_, address_);
}

void SiteView::stop() {
  loading_ = false;
  if (forgetting_ != nullptr) {
    g_cancellable_cancel(forgetting_);
    g_clear_object(&forgetting_);
  }
  forget_limit_.cancel();
  no_answer_.cancel();
  retry_hold_.cancel();
  if (held_ != nullptr) {
    webkit_policy_decision_ignore(held_);
    g_clear_object(&held_);
  }
  settle_.reset();
  paint_limit_.cancel();
  if (painting_ != nullptr) {
    g_cancellable_cancel(painting_);
    g_clear_object(&painting_);
  }
}

void SiteView::over(const char* reason) {
  stop();
  hooks_.load_over(*this, reason);  // may end this
}

gboolean SiteView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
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
      auto* self = static_cast<SiteView*>(data);
      if (self->loading_ && self->hold_navigation_) {
        self->hold_navigation_ = false;
        self->held_ = WEBKIT_POLICY_DECISION(g_object_ref(decision));
        self->retry_hold_.start(kRetryHold, [self] {
          webkit_policy_decision_use(self->held_);
          g_clear_object(&self->held_);
        });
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

gboolean SiteView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                  gpointer data) {
  auto* self = static_cast<SiteView*>(data);
  // Nothing of the program's stops a site's load while its view is in charge. Broken off all
  // the same, it was the engine (see retry_broken_off).
  if (self->loading_ && !self->retried_ && !self->error_ && self->certificate_.is_null() &&
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    self->broken_off_ = true;
    return TRUE;
  }
  if (!self->error_) {
    self->error_ = error != nullptr ? error->message : "failed";
    self->network_reason_ = network_reason(error);
  }
  return TRUE;  // no error page of the engine's: the page says what failed
}

gboolean SiteView::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer data) {
  static_cast<SiteView*>(data)->sign_in_ = true;
  return FALSE;
}

gboolean SiteView::on_tls_errors(WebKitWebView*, gchar*, GTlsCertificate* certificate,
                                 GTlsCertificateFlags, gpointer data) {
  auto* self = static_cast<SiteView*>(data);
  self->certificate_ = describe_certificate(certificate);
  if (!self->error_) self->error_ = "the certificate is not trusted";
  return FALSE;
}

void SiteView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  base::timeline_mark("site load", load_event_name(event));
  auto* self = static_cast<SiteView*>(data);
  // A new document: its watchdog asks the new one.
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->watchdog_->document_committed();
    self->answered_ = true;
    // A view put aside is shown once the site's document is in it: shown earlier it would
    // paint about:blank for nothing, at every tick, and keep its process busy when the load
    // should start. The new document sees itself hidden only until then; the engine releases
    // the timers it held back meanwhile when the view shows.
    if (self->loading_) gtk_widget_show(GTK_WIDGET(view));
    return;
  }
  if (event == WEBKIT_LOAD_FINISHED && self->loading_) self->judge();
}

void SiteView::judge() {
  if (broken_off_) {
    retry_broken_off();
  } else if (!certificate_.is_null()) {
    over("certificate");
  } else if (error_) {
    over(sign_in_ ? "sign-in" : network_reason_);
  } else if (g_strcmp0(webkit_web_view_get_uri(view_), "about:blank") == 0) {
    // The engine refuses some ports (those of mail, news and other such services) without
    // reporting a failure: it ends the load with about:blank in place of the address.
    over("restricted-port");
  } else if (const unsigned status = main_resource_status(view_);
             status == 0 || (status >= 200 && status < 400)) {
    // Swapped in at once, the new view would show a splash and half-built charts where the
    // old picture could have stayed: it waits for its page to settle, so that each picture is
    // shown well before the next load.
    settle_->await(settle_limit_, [this] { await_picture(); });
  } else {
    over("status");
  }
}

void SiteView::retry_broken_off() {
  // The engine opens a connection to the server as soon as a load is asked for, and the load
  // itself may go out on that connection before its handshake has ended. When the engine refuses
  // the server's certificate there, it breaks off the connection and with it the load, which then
  // ends "cancelled" instead of naming the certificate. Once more, then, with the navigation held
  // until the new early connection has had its handshake; a second break is reported.
  broken_off_ = false;
  retried_ = true;
  hold_navigation_ = true;
  load_revalidating(view_, address_);
}

void SiteView::await_picture() {
  // The page has settled, but the view may not have painted it yet: shown now, it would show
  // blank for a moment. Two animation frames of the site's, counted in an isolated world of the
  // program's, mean a picture painted and handed over; the engine passes it before the answer. A
  // site that paints no frames (a hung one) is over after kPaintLimit all the same.
  if (painting_ != nullptr) return;
  base::timeline_mark("site settled");
  settle_.reset();
  painting_ = g_cancellable_new();
  static constexpr char kTwoFrames[] =
      "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
      "return true;";
  webkit_web_view_call_async_javascript_function(view_, kTwoFrames, -1, nullptr, kProgramWorld,
                                                 nullptr, painting_, on_painted, this);
  paint_limit_.start(kPaintLimit, [this] { over(nullptr); });
}

void SiteView::on_painted(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  if (cancelled) return;  // stopped: `data` may be gone
  base::timeline_mark("site painted");
  static_cast<SiteView*>(data)->over(nullptr);
}

void SiteView::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                             gpointer data) {
  auto* self = static_cast<SiteView*>(data);
  self->ended_ = true;
  self->hooks_.process_ended(*self, reason);  // may end this
}

nlohmann::json SiteView::outcome(const char* reason, bool shown) const {
  using nlohmann::json;
  const char* url = webkit_web_view_get_uri(view_);
  return json{{"id", id_},
              {"address", address_},
              {"url", url != nullptr ? url : address_},
              {"status", main_resource_status(view_)},
              {"error", error_ ? json(*error_) : json(nullptr)},
              {"reason", reason != nullptr ? json(reason) : json(nullptr)},
              {"certificate", certificate_},
              {"shown", shown}};
}

rules::LoadFailure SiteView::failure(const char* reason) const {
  rules::LoadFailure failure;
  failure.reason = reason;
  failure.status = main_resource_status(view_);
  failure.error = error_.value_or("");
  if (certificate_.is_object()) {
    failure.certificate = rules::LoadFailure::Certificate{certificate_.value("holder", ""),
                                                          certificate_.value("fingerprint", "")};
  }
  failure.no_answer_limit = kNoAnswerLimit;
  failure.load_limit = kLoadLimit;
  return failure;
}

}  // namespace veloria::shell
