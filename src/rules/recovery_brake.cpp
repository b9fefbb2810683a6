#include "rules/recovery_brake.h"

#include <algorithm>

namespace veloria::rules {

std::chrono::milliseconds RecoveryBrake::next_delay(Clock::time_point now) {
  if (endings_ > 0 && now - last_ending_ >= kQuietPeriod) endings_ = 0;
  last_ending_ = now;
  // Doubling from the first delay; the shift is bounded long before it could overflow.
  const int doublings = std::min(endings_, 16);
  ++endings_;
  const std::chrono::milliseconds::rep factor = std::chrono::milliseconds::rep{1} << doublings;
  return std::min(kFirstDelay * factor, kLongestDelay);
}

}  // namespace veloria::rules
