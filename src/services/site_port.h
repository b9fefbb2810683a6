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

  // Loads `address` anew, as a fresh document, in a new site view of window `window_label`
  // beneath the one shown; the new view takes the old one's place once its load has ended well
  // and its page has settled, waiting for that at most a share of `period` (the page's refresh
  // period, when it has one), so that it is shown before the next load. A load of the same
  // address still running goes on instead; what was shown or loading for another address is
  // released first. Nothing when the window does not exist.
  virtual std::optional<Load> load(const std::string& window_label, const std::string& address,
                                   std::optional<std::chrono::milliseconds> period) = 0;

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
