// How long to wait before the page is loaded again after its web content process has ended.
// A page that ends the engine at every load must not make the program reload in a tight loop:
// each recovery waits twice as long as the one before, from kFirstDelay up to kLongestDelay,
// and the count is forgotten once kQuietPeriod has passed without an ending.
#pragma once

#include <chrono>

namespace veloria::rules {

class RecoveryBrake {
 public:
  using Clock = std::chrono::steady_clock;

  // Short enough that a single crash costs the wall screen about one reload period.
  static constexpr std::chrono::milliseconds kFirstDelay{1000};
  // An engine that keeps dying is retried once a minute: often enough to come back soon after
  // the cause has gone, rarely enough to cost nothing.
  static constexpr std::chrono::milliseconds kLongestDelay{60000};
  // Ten minutes without an ending means the last one was an accident, not a pattern.
  static constexpr std::chrono::minutes kQuietPeriod{10};

  // The delay before the recovery from an ending at `now`.
  std::chrono::milliseconds next_delay(Clock::time_point now);

 private:
  int endings_ = 0;
  Clock::time_point last_ending_{};
};

}  // namespace veloria::rules
