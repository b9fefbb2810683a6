/*
 * Parses the limits and reduces a stream of memory samples to window lows. Each sample lowers the
 * low of the window being filled; the first sample in another window closes the earlier one, whose
 * low then becomes the last window low and, early in a life, a candidate for the settled low.
 * due() compares the stored values alone, so its answer changes only after new samples or a
 * restart. The clock is not read here: all times come from the caller.
 */
#include "rules/renewal_rule.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>

namespace veloria::rules {
namespace {

// Bounds that keep every figure's arithmetic far from overflowing: about 31 years, 1 PiB, and a
// thousandfold growth.
constexpr unsigned long long kMostSeconds = 1'000'000'000;
constexpr unsigned long long kMostMiB = 1ull << 30;
constexpr unsigned long long kMostPercent = 100'000;

// The whole numbers of `text`, separated by single commas; std::nullopt unless there are exactly
// `N`.
template <std::size_t N>
std::optional<std::array<unsigned long long, N>> whole_numbers(std::string_view text) {
  std::array<unsigned long long, N> numbers{};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) {
      if (at == end || *at != ',') return std::nullopt;
      ++at;
    }
    // from_chars takes neither a sign nor blanks: only digits.
    const auto [next, error] = std::from_chars(at, end, numbers[i]);
    if (error != std::errc() || next == at) return std::nullopt;
    at = next;
  }
  // Text left after the last number, such as a trailing comma or a seventh figure, refuses the
  // whole.
  if (at != end) return std::nullopt;
  return numbers;
}

}  // namespace

std::optional<RenewalLimits> parse_renewal_limits(std::string_view text) {
  const auto numbers = whole_numbers<6>(text);
  if (!numbers) return std::nullopt;
  const auto [settle, period, window, share, amount, spacing] = *numbers;
  if (settle > kMostSeconds || window > kMostSeconds || spacing > kMostSeconds ||
      share > kMostPercent || amount > kMostMiB) {
    return std::nullopt;
  }
  // Two windows must fit in the settle time because the first one is left out of the settled low.
  // A period of at least 1 also keeps the window above 0, and sample() divides by it.
  if (period < 1 || window < period || settle < 2 * window) return std::nullopt;
  RenewalLimits limits;
  limits.settle_time = std::chrono::seconds(settle);
  limits.sample_period = std::chrono::seconds(period);
  limits.window = std::chrono::seconds(window);
  limits.share_percent = static_cast<unsigned>(share);
  limits.amount_bytes = amount * 1024 * 1024;
  limits.spacing = std::chrono::seconds(spacing);
  return limits;
}

void RenewalRule::sample(Clock::time_point now, std::uint64_t bytes) {
  const auto age = std::max(now - life_start_, Clock::duration::zero());
  const long long index = age / limits_.window;
  // Closing comes before the index moves on, since close_window() judges the old index. Windows
  // without samples are skipped.
  if (filling_low_ && index != window_index_) close_window();
  window_index_ = index;
  filling_low_ = std::min(filling_low_.value_or(bytes), bytes);
  last_sample_ = now;
}

void RenewalRule::close_window() {
  window_low_ = filling_low_;
  filling_low_.reset();
  // With the default limits, windows 1 to 11 count: window 11 ends at 12 * 300 = 3600 s.
  const bool in_first_hour = (window_index_ + 1) * limits_.window <= limits_.settle_time;
  if (window_index_ >= 1 && in_first_hour) {
    settled_low_ = std::min(settled_low_.value_or(*window_low_), *window_low_);
  }
}

bool RenewalRule::due() const {
  if (!last_sample_ || !settled_low_ || !window_low_) return false;
  if (*last_sample_ - life_start_ < limits_.settle_time) return false;
  if (last_renewal_ && *last_sample_ - *last_renewal_ < limits_.spacing) return false;
  const std::uint64_t settled = *settled_low_;
  // Without this check the unsigned subtraction below would wrap to a huge growth.
  if (*window_low_ <= settled) return false;
  const std::uint64_t growth = *window_low_ - settled;
  const double share = static_cast<double>(settled) * limits_.share_percent / 100.0;
  // With the default limits, a settled low of 800 MiB needs a low above 1200 MiB (the share
  // decides), one of 200 MiB a low above 456 MiB (the amount decides).
  return static_cast<double>(growth) > share && growth > limits_.amount_bytes;
}

void RenewalRule::renewed(Clock::time_point now) {
  last_renewal_ = now;
  restart(now);
}

void RenewalRule::restart(Clock::time_point now) {
  // last_renewal_ is left alone, so the spacing holds across lives.
  life_start_ = now;
  last_sample_.reset();
  window_index_ = 0;
  filling_low_.reset();
  window_low_.reset();
  settled_low_.reset();
}

}  // namespace veloria::rules
