// What the display service needs from the windowing layer: the views that show the configured
// site beneath a window's page. The shell implements it over WebKit; tests use a fake.
//
// Thread: the UI thread only, like the views themselves; the display service runs there.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veloria::services {

class SitePort {
 public:
  virtual ~SitePort() = default;

  struct Load {
    std::uint32_t id = 0;
    // False when a load was already running: it goes on, and `id` is its id.
    bool started = false;
  };

  struct LoadOptions {
    // The page's refresh period, when it has one: the settle wait takes at most a share of it.
    std::optional<std::chrono::milliseconds> period;
    // The width in CSS pixels the page is laid out for, scaled to the window's width; none: the
    // window's own.
    std::optional<double> width;
    // The load's view waits beneath the picture once its load has ended well, until show()
    // asks for it; what is shown stays, whatever its address.
    bool hold = false;
  };

  // Loads `address` anew, as a fresh document, in a new site view of window `window_label`
  // beneath the one shown; the new view takes the old one's place once its load has ended well
  // and its page has settled (with `hold`, once show() has asked for it as well), waiting for
  // that at most a share of the period, so that it is shown before the next load. A load still
  // running goes on instead (without `hold`, only one of the same address); one that waits for
  // its show is put aside for the new one; without `hold`, what was shown or loading for another
  // address is released first. Nothing when the window does not exist.
  virtual std::optional<Load> load(const std::string& window_label, const std::string& address,
                                   const LoadOptions& options) = 0;

  // Shows the held load `id`: at once when it waits, else as soon as its load has ended well.
  // False when it is neither shown, waiting nor loading (it failed or was replaced); nullopt
  // when the window does not exist.
  virtual std::optional<bool> show(const std::string& window_label, std::uint32_t id) = 0;

  // What a window's site view shows.
  struct Shown {
    std::string address;
    std::optional<double> width;
  };
  // Sets `shown` to what the window shows (nullopt when nothing). False when the window does
  // not exist.
  virtual bool shown(const std::string& window_label, std::optional<Shown>& shown) = 0;

  // A part of the page, in the page's own coordinates, that the page draws over the site.
  struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };

  // The parts of the page drawn over the site shown: they alone show the page and take its
  // clicks; everything else shows the site and passes clicks to it. A picture swapped in takes
  // none over (the page says again what it draws over the new one). False when the window does
  // not exist.
  virtual bool cover(const std::string& window_label, const std::vector<Area>& areas) = 0;

  // Releases every site view of the window: nothing of the site stays loaded (no sound, no
  // script, no network). False when the window does not exist.
  virtual bool clear(const std::string& window_label) = 0;

  // What a window's site views show, for the screen's report to the broker that sets it.
  struct Picture {
    // A site view is shown (its picture stays while its process is brought back).
    bool shown = false;
    // The address of the view shown, else of the latest load asked for; "" when none was.
    std::string address;
    // When the shown view's load ended well.
    std::optional<std::chrono::system_clock::time_point> shown_since;
    // When a load was last asked for (by the page or by a recovery).
    std::optional<std::chrono::steady_clock::time_point> asked_at;
    // The site's process ended under the view shown.
    bool process_ended = false;
    // The latest load that ended, ended badly (a load after the one shown, or with none shown).
    bool latest_load_failed = false;
    // The recoveries so far of the window's page and of its site (their processes brought back).
    unsigned long page_recoveries = 0;
    unsigned long site_recoveries = 0;
  };
  // What window `window_label` shows; nullopt when the window does not exist (and for a port
  // that cannot tell).
  virtual std::optional<Picture> picture(const std::string& window_label) {
    (void)window_label;
    return std::nullopt;
  }
};

}  // namespace veloria::services
