// What a screen shows, as its reported document names it (reported_document.h), from what its
// site views say (services::SitePort::Picture) and the display's power. Pure; any thread.
//
//   off      the display is off
//   live     a picture is shown and the latest load ended well
//   stale    a picture is shown, but the site's process ended under it, the latest load failed,
//            or no load was asked for in two periods and a minute (a page that hangs asks for
//            none)
//   failed   no picture, and the latest load failed: the page shows its notice
//   nothing  on, with nothing to show: no address, the settings view, the first load running
// `since` is the time of the last good picture, while one is shown.
#pragma once

#include "fleet/reported_document.h"
#include "services/site_port.h"

#include <chrono>
#include <optional>

namespace veloria::fleet {

// How long a picture stays live without a load asked for: two periods and a minute.
std::chrono::milliseconds live_without_load(std::chrono::milliseconds period);

// `picture`: nullopt when the window is not there. `now` on the clock of picture.asked_at.
Shows shown_state(const std::optional<services::SitePort::Picture>& picture, bool display_on,
                  std::chrono::milliseconds period, std::chrono::steady_clock::time_point now);

}  // namespace veloria::fleet
