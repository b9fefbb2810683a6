// The configured site, shown in web views of its own beneath a window's page.
//
// The window's content becomes an overlay: a layer of site views, and the page above it (seen
// only in its cover, see PageCover). Each load of the site is a top-level view (a SiteView) in the
// same web context and profile as the page, so the site's cookies, local storage, IndexedDB and
// cache are first-party and kept, related to the site view before it, so that all of them share
// one web content process of their own: the site's crash, hang or runaway memory is never the
// page's. A new view loads beneath the one shown and takes its place only once its load has
// ended well, its page has settled and painted; the one it replaces is put aside (SpareView) for
// the next load, or released. A site that stops answering is met by a watchdog that ends its
// process. When the site's process ends under the view shown, its picture stays as a still
// (SiteStill), the page hears that the picture is old, and the site is loaded again in a new
// process after the recovery brake's delay (1 s, 2 s, 4 s … up to a minute), without waiting for
// the page's next load. The page's own process is not touched.
//
// While a site view is shown it has the keyboard focus, as a browser window in front has: a live
// dashboard plays, and a field the site focuses takes typed keys (Escape is the operator's all
// the same, see EscapeKey); with no site view shown the page has the focus.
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
// and "held": true (with "shown": false and "reason": null) for a held load that has ended well
// and waits for show(); it is reported again, shown, once it takes the screen.
// A load whose server has not answered kNoAnswerLimit after its start goes on; the page hears of
// it as kSiteSlowEvent: {"id", "address", "waited": kNoAnswerLimit in seconds, "limit":
// kLoadLimit in seconds}.
// UI thread only; lives as long as its window.
#pragma once

#include "rules/recovery_brake.h"
#include "services/site_port.h"
#include "shell/site/content_guard.h"
#include "shell/site/explicit_lifetimes.h"
#include "shell/site/load_failures.h"
#include "shell/site/page_cover.h"
#include "shell/site/site_still.h"
#include "shell/site/site_view.h"
#include "shell/site/spare_view.h"
#include "shell/ui_timeout.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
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

  static constexpr std::chrono::seconds kLoadLimit = SiteView::kLoadLimit;
  static constexpr std::chrono::seconds kNoAnswerLimit = SiteView::kNoAnswerLimit;
  // A good load's page is waited for at most a quarter of the refresh period, and this at most
  // (also without a period), counted from the load's end.
  static constexpr std::chrono::seconds kSettleLimit{10};
  // A load asked for while the view put aside still loads its about:blank waits for it this long
  // at most, and then takes a new view.
  static constexpr std::chrono::seconds kSpareWait{1};

  // Puts `page` above a layer for site views in `window`, which holds `page` as its only child
  // and has not been shown yet. `emit` sends an event to the page.
  SiteStage(GtkWindow* window, WebKitWebView* page, Emit emit);
  ~SiteStage();

  SiteStage(const SiteStage&) = delete;
  SiteStage& operator=(const SiteStage&) = delete;

  // Loads `address` (see services::SitePort::load).
  services::SitePort::Load load(const std::string& address,
                                const services::SitePort::LoadOptions& options = {});
  // Shows the held load `id` (see services::SitePort::show).
  bool show(std::uint32_t id);
  // What the view shown shows, or nullopt.
  std::optional<services::SitePort::Shown> shown() const;
  // What the stage shows, for the screen's report (services::SitePort::picture); the page's
  // recoveries are not the stage's and stay 0.
  services::SitePort::Picture picture() const;
  // How long a good load waits at most for its page to settle, for a refresh period.
  static std::chrono::milliseconds settle_limit(std::optional<std::chrono::milliseconds> period);
  void clear();
  // Starts the site's web content process ahead of the first load, in a view that shows only
  // about:blank (see SpareView::prewarm); nothing when a site view is there already.
  void prewarm();
  // The next load starts a web content process of its own; the old process ends once the views
  // in it are released, the one shown when that load has ended well. False when no site view is
  // there to renew.
  bool renew_process();
  // The parts of the page drawn over the site shown (see services::SitePort::cover).
  void cover(const std::vector<services::SitePort::Area>& areas);

 private:
  using Clock = std::chrono::steady_clock;

  static gboolean on_site_draw(GtkWidget* widget, cairo_t* cr, gpointer data);
  static void on_layer_resized(GtkWidget* layer, GdkRectangle* allocation, gpointer data);

  // Sets `site`'s zoom for its width and the layer's (see rules/page_zoom.h).
  void apply_zoom(const SiteView& site);
  // The pending load has ended well and is painted: it takes the screen.
  void swap_in();

  // Starts load `id` as the pending one.
  void begin_load(std::uint32_t id, const std::string& address,
                  const services::SitePort::LoadOptions& options);
  // Starts the load that waited for the view put aside, if one still does.
  void start_queued();
  std::unique_ptr<SiteView> create_site(std::uint32_t id, const std::string& address,
                                        std::optional<double> width);
  // A new site view with the program's rules, sharing `related`'s process unless that is null.
  WebKitWebView* make_view(WebKitWebView* related);
  // The pending load is over: shown when good (`reason` null), else put aside or released.
  void finish(const char* reason);
  void on_process_ended(SiteView& site, WebKitWebProcessTerminationReason reason);
  void on_no_answer(const SiteView& site);
  // Tells the page how `site`'s load ended (`held`: well, waiting for show()); a failure is
  // counted on standard error unless `count` is false.
  void report(const SiteView& site, const char* reason, bool shown, bool count = true,
              bool held = false);
  // Loads `address` again after the recovery brake's delay, its process having ended with
  // `reason`, unless a recovery is already waiting.
  void recover_later(const std::string& address, WebKitWebProcessTerminationReason reason);
  void recover();
  // Stops `site` and releases its view, or with `keep` puts the view aside (when none is yet and
  // its process lives and is the newest) for the next load to use again.
  void release(std::unique_ptr<SiteView> site, bool keep = false);
  // Destroys a view of the site's that is no longer wanted.
  void discard(WebKitWebView* view);

  GtkWindow* window_;
  WebKitWebView* page_;
  GtkWidget* layer_;  // an overlay whose children are the site views, the shown one on top
  Emit emit_;
  std::unique_ptr<SiteStill> still_;
  std::unique_ptr<PageCover> cover_;
  std::unique_ptr<SpareView> spare_;
  std::uint32_t next_id_ = 1;
  bool fresh_process_ = false;
  unsigned processes_started_ = 0;  // the site's processes so far; the newest has this number
  // What the site's answers said of their lifetimes, for the site's request rules.
  ExplicitLifetimes lifetimes_;
  std::unique_ptr<SiteView> shown_;
  std::unique_ptr<SiteView> pending_;
  // The pending load is held: it takes the screen only once show() asked and its load has
  // ended well; `pending_waits_` while it has ended well and show() has not asked yet.
  bool pending_held_ = false;
  bool pending_waits_ = false;
  bool show_asked_ = false;
  // A load that waits for the view put aside to have loaded its about:blank, so that it uses that
  // view again instead of a new one: when loads follow each other closely (several addresses
  // in turn), a new view at every other load would make the program grow with the engine's
  // bookkeeping of every view it has made.
  struct QueuedLoad {
    std::uint32_t id = 0;
    std::string address;
    services::SitePort::LoadOptions options;
    bool show_asked = false;
  };
  std::optional<QueuedLoad> queued_;
  UiTimeout queued_limit_;
  std::string counted_address_;  // the refusals and failures count for this address
  std::shared_ptr<ContentGuard::Counts> refusals_ = std::make_shared<ContentGuard::Counts>();
  LoadFailures failures_;
  rules::RecoveryBrake brake_;
  UiTimeout recovery_;
  std::string recovery_address_;
  // For picture(): the latest load asked for, when the picture shown arrived, how the latest
  // load ended, and the site's processes brought back so far.
  std::string asked_address_;
  std::optional<Clock::time_point> asked_at_;
  std::optional<std::chrono::system_clock::time_point> shown_since_;
  bool latest_load_failed_ = false;
  unsigned long recoveries_ = 0;
  services::SitePort::LoadOptions recovery_options_;  // the last load's, without its hold
};

}  // namespace veloria::shell
