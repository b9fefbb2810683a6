/*
 * Keeps one outstanding wish and its deadline, which overrides the confirmed state until it is
 * settled, dropped or out of time. A lapsed wish stops counting in answer() at once but stays
 * stored until another call clears or replaces it.
 */
#include "rules/window_request.h"

namespace veloria::rules {

void WindowRequest::request(bool wanted, bool confirmed, Clock::time_point now) {
  if (wanted == confirmed && !pending(now)) {
    wanted_.reset();
    return;
  }
  // A newer wish replaces the older one and gets a full kBound of its own.
  wanted_ = wanted;
  deadline_ = now + kBound;
}

bool WindowRequest::toggle(bool confirmed, Clock::time_point now) {
  const bool wanted = !answer(confirmed, now);
  request(wanted, confirmed, now);
  return wanted;
}

void WindowRequest::confirmed(bool confirmed) {
  if (wanted_ && *wanted_ == confirmed) wanted_.reset();
}

bool WindowRequest::answer(bool confirmed, Clock::time_point now) const {
  return pending(now) ? *wanted_ : confirmed;
}

bool WindowRequest::expire(bool confirmed, Clock::time_point now) {
  if (!wanted_ || now < deadline_) return false;
  const bool refused = *wanted_ != confirmed;
  wanted_.reset();
  return refused;
}

bool WindowRequest::pending(Clock::time_point now) const {
  return wanted_ && now < deadline_;
}

std::optional<WindowRequest::Clock::time_point> WindowRequest::deadline() const {
  if (!wanted_) return std::nullopt;
  return deadline_;
}

}  // namespace veloria::rules
