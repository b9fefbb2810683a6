/*
 * Reads the limits from text and compares memory samples with the first one taken after the settle
 * time, until restart() clears that level.
 */
#include "rules/renewal_rule.h"

#include <cstdio>
#include <string>

namespace veloria::rules {

std::optional<RenewalLimits> parse_renewal_limits(std::string_view text) {
  const std::string copy(text);  // sscanf needs the terminating NUL
  long settle = 0, period = 0, margin = 0;
  char end = 0;
  // The final %c catches leftover text: "120,30,12" converts three items, but "120,30,12x"
  // converts four and is refused.
  if (std::sscanf(copy.c_str(), "%ld,%ld,%ld%c", &settle, &period, &margin, &end) != 3 ||
      settle < 0 || period < 1 || margin < 0) {
    return std::nullopt;
  }
  RenewalLimits limits;
  limits.settle_time = std::chrono::seconds(settle);
  limits.sample_period = std::chrono::seconds(period);
  limits.margin_bytes = static_cast<std::uint64_t>(margin) * 1024 * 1024;
  return limits;
}

void RenewalRule::sample(Clock::time_point now, std::uint64_t bytes) {
  last_ = bytes;
  if (now - start_ < limits_.settle_time) return;
  if (!settled_) {
    settled_ = bytes;
    return;
  }
  // Decided afresh at each sample, so a drop withdraws it: settled at 100 MiB with a 12 MiB
  // margin, 112 is not due and 113 is.
  due_ = bytes > *settled_ + limits_.margin_bytes;
}

void RenewalRule::restart(Clock::time_point now) {
  start_ = now;
  settled_.reset();
  due_ = false;
}

}  // namespace veloria::rules
