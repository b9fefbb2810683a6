// The configured site, shown in web views of its own beneath a window's page.
//
// The window's content becomes an overlay: a layer of site views, and the page above it. Each
// load of the site is a new top-level view in the same web context and profile as the page (so
// the site's cookies, local storage, IndexedDB and cache are first-party and kept), related to
// the site view before it, so that all of them share one web content process of their own: the
// site's crash, hang or runaway memory is never the page's. A new view loads beneath the one
// shown and takes its place only once its load has ended well; the one it replaces is released.
// A site that stops answering (a script without end) is met by a watchdog whose probe runs in
// an isolated script world of the program's; it ends the site's process. When the site's process
// ends under the view shown, its picture stays as a still (a copy taken in this process at each
// swap, since the view drops its picture with its process), the page hears that the picture is
// old, and the
// site is loaded again in a new process after the recovery brake's delay (1 s, 2 s, 4 s … up to a
// minute), without waiting for the page's next load. The page's own process is not touched.
//
// A new picture waits for its page to settle before it takes the screen: a single-page
// application's load ends long before it has drawn anything (a splash, then half-built charts).
// Settled means its load has ended well, then no request of its view has been in flight for
// kQuietTime, and it has painted since; a page that never settles (a dashboard polling all the
// time) is swapped in at its settle limit, a quarter of the refresh period and at most
// kSettleLimit. The quiet is measured from the engine's resource signals of the view.
//
// While a site view is shown it has the keyboard focus, as a browser window in front has: a live
// dashboard plays, and a field the site focuses takes typed keys (Escape is the operator's all
// the same, see EscapeKey). The page is seen, and takes clicks, only where it draws over the site
// (the parts it names with `cover`); with no site view shown the page has the focus.
//
// The site views are plain web pages: no bridge and no script of the program's, never the
// program's own origin, no new windows, no downloads, no drops; dialogs, print, choosers,
// permissions and sign-ins are answered as for the page (see ContentGuard), counted per site.
//
// Each load's end reaches the page as kSiteLoadEvent:
//   {"id", "address": as asked for, "url": as answered, "status": the HTTP status (0 without a
//    response), "error": the engine's error text or null, "reason": null when good, else
//    "unknown-host", "no-connection", "network" (another network error), "certificate", "status",
//    "sign-in" (the server asked for one, which is cancelled), "restricted-port" (a port the
//    engine does not connect to), "timeout" (not ended within kLoadLimit) or "ended" (the site's
//    process ended), "certificate": {"holder", "fingerprint"} or null, "shown": whether the view
//    now shows}
// A load whose server has not answered kNoAnswerLimit after its start goes on; the page hears of
// it as kSiteSlowEvent: {"id", "address", "waited": kNoAnswerLimit in seconds, "limit":
// kLoadLimit in seconds}.
// UI thread only; lives as long as its window.
#pragma once

#include "rules/recovery_brake.h"
#include "services/site_port.h"
#include "shell/keepalive/hang_watchdog.h"
#include "shell/site/content_guard.h"
#include "shell/site/explicit_lifetimes.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veloria::shell {

inline constexpr char kSiteLoadEvent[] = "veloria:site-load";
inline constexpr char kSiteSlowEvent[] = "veloria:site-slow";

class SiteStage {
 public:
  using Emit = std::function<void(const std::string& event, const nlohmann::json& payload)>;

  // A load that has not ended after this long is given up at the next request to load.
  static constexpr std::chrono::seconds kLoadLimit{60};
  // A load whose server has not answered after this long is reported, and goes on.
  static constexpr std::chrono::seconds kNoAnswerLimit{10};
  // A load waits at most this long for the engine's memory cache to be emptied (see begin_load).
  static constexpr std::chrono::milliseconds kForgetLimit{1000};
  // A good load's page has settled once no request of its view has been in flight this long.
  static constexpr std::chrono::milliseconds kQuietTime{500};
  // It is swapped in at a quarter of the refresh period if it has not settled by then, and at
  // this at most (also without a period).
  static constexpr std::chrono::seconds kSettleLimit{10};
  // A settled page is swapped in once its view has painted it, or after this long.
  static constexpr std::chrono::milliseconds kPaintLimit{500};
  // A load the engine broke off by itself is started once more, and goes ahead this long after
  // its start (see retry_broken_off).
  static constexpr std::chrono::milliseconds kRetryHold{1000};
  // The view put aside is shown beneath the others once it has rested hidden this long (see
  // on_spare_rested): less than the engine's ten seconds after which a hidden view loses its
  // picture.
  static constexpr std::chrono::seconds kSpareRest{5};

  // Puts `page` above a layer for site views in `window`, which holds `page` as its only child
  // and has not been shown yet. `emit` sends an event to the page.
  SiteStage(GtkWindow* window, WebKitWebView* page, Emit emit);
  ~SiteStage();

  SiteStage(const SiteStage&) = delete;
  SiteStage& operator=(const SiteStage&) = delete;

  // Loads `address` (see services::SitePort::load); `period` is the page's refresh period.
  services::SitePort::Load load(const std::string& address,
                                std::optional<std::chrono::milliseconds> period = std::nullopt);
  // How long a good load waits at most for its page to settle, for a refresh period.
  static std::chrono::milliseconds settle_limit(std::optional<std::chrono::milliseconds> period);
  void clear();
  // The next load starts a web content process of its own; the old process ends once the views
  // in it are released, the one shown when that load has ended well. False when no site view is
  // there to renew.
  bool renew_process();
  // The parts of the page drawn over the site shown (see services::SitePort::cover).
  void cover(const std::vector<services::SitePort::Area>& areas);

 private:
  struct Site;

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
  static void on_page_realized(GtkWidget* widget, gpointer data);
  static gboolean on_still_draw(GtkWidget* widget, cairo_t* cr, gpointer data);
  static void on_spare_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static gboolean on_spare_rested(gpointer data);
  static gboolean on_page_draw(GtkWidget* widget, cairo_t* cr, gpointer data);
  static gboolean on_site_draw(GtkWidget* widget, cairo_t* cr, gpointer data);
  static gboolean on_recover(gpointer data);
  static void on_painted(GObject* view, GAsyncResult* result, gpointer data);
  static gboolean on_paint_limit(gpointer data);
  static void on_resource_started(WebKitWebView* view, WebKitWebResource* resource,
                                  WebKitURIRequest* request, gpointer data);
  static void on_resource_finished(WebKitWebResource* resource, gpointer data);
  static gboolean on_quiet(gpointer data);
  static gboolean on_settle_limit(gpointer data);
  static gboolean on_retry_hold(gpointer data);
  static void on_memory_cache_forgotten(GObject* manager, GAsyncResult* result, gpointer data);
  static gboolean on_forget_limit(gpointer data);
  static gboolean on_no_answer(gpointer data);

  Site* site_of(WebKitWebView* view) const;
  std::unique_ptr<Site> create_site(const std::string& address);
  // The pending load ended well: swapped in once its page has settled (await_picture then).
  void await_settled();
  // (Re)starts the wait for kQuietTime without a request in flight.
  void await_quiet();
  // The pending page has settled, or its wait is over: swapped in once its view has painted it.
  void await_picture();
  // Forgets the requests of `site` still in flight.
  void forget_requests(Site& site);
  // Starts the load of the view beneath, once the caches' copies of the site are forgotten.
  void begin_load();
  void start_load();
  // No more waiting for `site`: a navigation held for it is dropped, and so are the time limit
  // and the question of its picture.
  void stop_waiting(Site& site);
  // Starts the pending load once more after the engine broke it off by itself.
  void retry_broken_off();
  // The pending load is over: shown when good, else released.
  void finish(const char* reason);
  // Tells the page how `site`'s load ended; a failure is counted on standard error unless
  // `count` is false.
  void report(const Site& site, const char* reason, bool shown, bool count = true);
  // The still: a copy of the picture swapped in, taken at once, shown in the view's place when
  // the site's process ends and hidden when a new picture comes.
  void take_still(WebKitWebView* view);
  void show_still();
  void hide_still();
  // Loads `address` again after the recovery brake's delay, its process having ended with
  // `reason`, unless a recovery is already waiting.
  void recover_later(const std::string& address, WebKitWebProcessTerminationReason reason);
  // A line on standard error for the 1st, 10th, 100th … failure of each kind.
  void report_failure(const Site& site, const std::string& reason, unsigned status);
  // The page is seen and clicked only in the cover while a site view is shown; whole otherwise.
  void shape_page();
  // Stops `site` and releases its view, or with `keep` puts the view aside as the spare (when
  // there is none yet and its process lives) for the next load to use again.
  void release(std::unique_ptr<Site> site, bool keep = false);
  void drop_spare();
  static void destroy_later(WebKitWebView* view);

  GtkWindow* window_;
  WebKitWebView* page_;
  GtkWidget* layer_;  // an overlay whose children are the site views, the shown one on top
  GtkWidget* still_;  // above the site views: the last picture after its process ended
  cairo_surface_t* still_picture_ = nullptr;
  Emit emit_;
  std::uint32_t next_id_ = 1;
  bool fresh_process_ = false;
  // What the site's answers said of their lifetimes, for the site's request rules.
  ExplicitLifetimes lifetimes_;
  std::unique_ptr<Site> shown_;
  std::unique_ptr<Site> pending_;
  WebKitWebView* spare_ = nullptr;  // a view of the site's process put aside, showing about:blank
  unsigned spare_process_ = 0;
  bool spare_ready_ = false;  // its about:blank has loaded
  guint spare_rest_timer_ = 0;
  std::unique_ptr<ContentGuard> spare_guard_;
  unsigned processes_started_ = 0;  // the site's processes so far; the newest has this number
  cairo_region_t* cover_ = cairo_region_create();
  std::string counted_address_;
  std::map<std::string, unsigned long> failures_;
  rules::RecoveryBrake brake_;
  guint recovery_timer_ = 0;
  std::string recovery_address_;
  std::optional<std::chrono::milliseconds> recovery_period_;  // the last load's
  std::shared_ptr<ContentGuard::Counts> refusals_ = std::make_shared<ContentGuard::Counts>();
};

}  // namespace veloria::shell
