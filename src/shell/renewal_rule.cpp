/*
 * Measures growth against a baseline, the first sample once settle_time has passed since start_;
 * each later sample decides due_ afresh.
 */
#include "shell/renewal_rule.h"

namespace veloria::shell {

void RenewalRule::sample(Clock::time_point now, std::uint64_t bytes) {
  last_ = bytes;
  if (now - start_ < limits_.settle_time) return;
  if (!settled_) {
    settled_ = bytes;
    return;
  }
  due_ = bytes > *settled_ + limits_.margin_bytes;
}

void RenewalRule::restart(Clock::time_point now) {
  start_ = now;
  settled_.reset();
  due_ = false;
}

}  // namespace veloria::shell
