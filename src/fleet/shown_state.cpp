/*
 * Picks the state by tests whose order matters: display power first, then whether there is a
 * picture, and its age last.
 */
#include "fleet/shown_state.h"

namespace veloria::fleet {

std::chrono::milliseconds live_without_load(std::chrono::milliseconds period) {
  // A period of 5 minutes gives 11 minutes.
  return 2 * period + std::chrono::minutes(1);
}

Shows shown_state(const std::optional<services::SitePort::Picture>& picture, bool display_on,
                  std::chrono::milliseconds period, std::chrono::steady_clock::time_point now) {
  Shows shows;
  if (picture) shows.address = picture->address;
  if (!display_on) {
    shows.state = ShowState::kOff;
    // Drops the address copied above, so a dark screen reports none.
    shows.address.clear();
    return shows;
  }
  if (!picture) return shows;
  if (!picture->shown) {
    shows.state = picture->latest_load_failed ? ShowState::kFailed : ShowState::kNothing;
    return shows;
  }
  shows.since = picture->shown_since;
  // A load never asked for counts as overdue, and testing that first keeps the empty optional from
  // being read. Exactly at the limit is still live.
  const bool overdue = !picture->asked_at || now - *picture->asked_at > live_without_load(period);
  shows.state = picture->process_ended || picture->latest_load_failed || overdue ? ShowState::kStale
                                                                                 : ShowState::kLive;
  return shows;
}

}  // namespace veloria::fleet
