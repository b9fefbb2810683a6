// One web view of the site and its load: the signals of the view, what its load's outcome was,
// the retry of a load the engine broke off by itself, the wait for the page to settle and then
// for its first picture. The stage decides which view loads, shows or is put aside; a SiteView
// tells it, through its Hooks, when its load is over and when its process ended.
//
// A load (begin) empties the engine's memory cache first (see fresh_load.h), waiting at most
// kForgetLimit for it, then asks the server. A good load (status below 400, or none) waits for
// its page to settle (see SettleWait), at most its settle limit counted from the load's end,
// then for two animation frames of the site's (a picture painted and handed over), at most
// kPaintLimit; then it is over, good. A failed one is over at once, with its reason.
// UI thread only; the view itself belongs to the stage's layer.
#pragma once

#include "rules/load_failure.h"
#include "shell/keepalive/hang_watchdog.h"
#include "shell/site/content_guard.h"
#include "shell/site/settle_wait.h"
#include "shell/ui_timeout.h"

#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veloria::shell {

class ExplicitLifetimes;

class SiteView {
 public:
  using Clock = std::chrono::steady_clock;

  // A load that has not ended after this long is given up at the next request to load.
  static constexpr std::chrono::seconds kLoadLimit{60};
  // A load whose server has not answered after this long is reported, and goes on.
  static constexpr std::chrono::seconds kNoAnswerLimit{10};
  // A load waits at most this long for the engine's memory cache to be emptied.
  static constexpr std::chrono::milliseconds kForgetLimit{1000};
  // A settled page is over once its view has painted it, or after this long.
  static constexpr std::chrono::milliseconds kPaintLimit{500};
  // A load the engine broke off by itself is started once more, and goes ahead this long after
  // its start (see retry_broken_off).
  static constexpr std::chrono::milliseconds kRetryHold{1000};

  struct Hooks {
    // The load is over: `reason` is null when it ended well and is painted, else the page's
    // reason. The hook may end the SiteView.
    std::function<void(SiteView&, const char* reason)> load_over;
    // The view's web content process ended (whether or not a load was on). May end the SiteView.
    std::function<void(SiteView&, WebKitWebProcessTerminationReason)> process_ended;
    // The server has not answered kNoAnswerLimit after the load's start; the load goes on.
    std::function<void(SiteView&)> no_answer;
  };

  // Takes charge of `view`'s signals (new, or put aside by an earlier SiteView) for a load of
  // `address`; `process` is which of the site's processes the view runs in. The guards of one
  // site count their refusals together in `refusals`.
  SiteView(WebKitWebView* view, std::uint32_t id, std::string address, unsigned process,
           std::shared_ptr<ContentGuard::Counts> refusals, Hooks hooks);
  ~SiteView();

  SiteView(const SiteView&) = delete;
  SiteView& operator=(const SiteView&) = delete;

  // Starts the load; `settle_limit` is the longest its page is waited for once the load has ended.
  void begin(ExplicitLifetimes& lifetimes, std::chrono::milliseconds settle_limit);
  // No more waiting: whatever of the load is still to come is not waited for, and no hook runs
  // for it.
  void stop();
  // The guard, for the view put aside, which keeps it while its view lives on.
  std::unique_ptr<ContentGuard> take_guard() { return std::move(guard_); }

  // {"id", "address", "url", "status", "error", "reason", "certificate", "shown"}: how the load
  // ended, for the page.
  nlohmann::json outcome(const char* reason, bool shown) const;
  // The load's failure, for standard error.
  rules::LoadFailure failure(const char* reason) const;

  // The width in CSS pixels the page is laid out for (see rules/page_zoom.h); none: the window's.
  void set_width(std::optional<double> width) { width_ = width; }
  std::optional<double> width() const { return width_; }

  std::uint32_t id() const { return id_; }
  const std::string& address() const { return address_; }
  WebKitWebView* view() const { return view_; }
  unsigned process() const { return process_; }
  bool ended() const { return ended_; }
  Clock::time_point started() const { return started_; }
  const std::optional<std::string>& error() const { return error_; }
  const nlohmann::json& certificate() const { return certificate_; }

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer data);
  static gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request,
                                  gpointer data);
  static gboolean on_tls_errors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer data);
  static void on_memory_cache_forgotten(GObject* manager, GAsyncResult* result, gpointer data);
  static void on_painted(GObject* view, GAsyncResult* result, gpointer data);

  void start_load();
  void judge();
  void retry_broken_off();
  void await_picture();
  // The load is over: nothing more is waited for, and the stage hears `reason`.
  void over(const char* reason);

  WebKitWebView* view_;
  const std::uint32_t id_;
  const std::string address_;
  const unsigned process_;
  Hooks hooks_;
  std::optional<double> width_;
  std::unique_ptr<ContentGuard> guard_;
  std::unique_ptr<HangWatchdog> watchdog_;
  Clock::time_point started_ = Clock::now();
  bool loading_ = false;  // from begin until over

  // The outcome.
  std::optional<std::string> error_;
  const char* network_reason_ = "network";
  nlohmann::json certificate_ = nullptr;
  bool answered_ = false;
  bool sign_in_ = false;  // the server asked for a sign-in, which was cancelled
  bool ended_ = false;    // its process ended

  // The memory cache being emptied before the load starts; the load starts all the same when
  // `forget_limit_` fires first.
  GCancellable* forgetting_ = nullptr;
  UiTimeout forget_limit_;
  UiTimeout no_answer_;
  // A good load's wait for its page, and then for its picture.
  std::chrono::milliseconds settle_limit_{0};
  std::unique_ptr<SettleWait> settle_;
  GCancellable* painting_ = nullptr;
  UiTimeout paint_limit_;
  // The engine broke the load off by itself, and whether the load was started once more for
  // it; that one's navigation is held until `retry_hold_` fires.
  bool broken_off_ = false;
  bool retried_ = false;
  bool hold_navigation_ = false;
  WebKitPolicyDecision* held_ = nullptr;
  UiTimeout retry_hold_;
};

}  // namespace veloria::shell
