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
};

}  // namespace veloria::services
