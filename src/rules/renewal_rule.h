// When the web content process is due to be renewed because the engine's memory has crept up.
//
// The engine keeps a little of every page it loads (caches, script heap, allocator slack), without
// levelling off; over weeks that would be the machine's memory. Ending a web content process gives
// all of it back. But the memory of a real dashboard swings far more than it creeps: its scripts'
// heap grows by 100-200 MiB between one garbage collection and the next. So the rule looks at
// lows, not at samples: the lowest sample of each window of a few minutes.
//
// The rule: a life starts at the program's start and at each end of a process (a renewal or any
// other). Its first window is left out, while the site and the engine's caches come up to their
// working size; the lowest window low of the rest of its first hour is its settled low. A renewal
// is due once the life is older than that hour, when the low of the last complete window is above
// the settled low by more than a share of it and by more than an amount, and the last renewal the
// rule asked for is longer ago than the spacing (which a life that starts otherwise keeps). Pure
// logic: the caller samples and acts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veloria::rules {

struct RenewalLimits {
  // Set from the program's PSS under real dashboards at a one-minute period, sampled every
  // 30 s for 30 minutes each: with netdata's live dashboard playing, the samples swung by up to
  // 422 MiB within a 5-minute window (the engine's script heap between two releases), while the
  // window lows stayed between 818 and 863 MiB; with Prometheus's web UI the swing was at most
  // 32 MiB and the lows 187 to 211 MiB. A renewal then asks for the lows to rise by half again
  // and by 256 MiB: about ten times the lows' drift; for netdata a low above 1,227 MiB, near
  // its highest single sample (1,285 MiB).
  //
  // How long the first part of a life is, whose window lows make the settled low.
  std::chrono::seconds settle_time{3600};
  // Sampling costs a walk over /proc; twice a minute gives every window several samples.
  std::chrono::seconds sample_period{30};
  // The window whose lowest sample is its low: longer than a garbage collector's swing.
  std::chrono::seconds window{300};
  // How far the last window's low must be above the settled low, as a share of the settled low
  // and as an amount; both must be exceeded, so that neither a small process's doubling nor a
  // big process's swing asks for a renewal.
  unsigned share_percent = 50;
  std::uint64_t amount_bytes = 256u * 1024 * 1024;
  // The least time from one renewal to the next, across lives: each renewal is a moment with a
  // new process on the screen.
  std::chrono::seconds spacing{6 * 3600};
};

// Limits written as "SETTLE_S,PERIOD_S,WINDOW_S,SHARE_PCT,AMOUNT_MIB,SPACING_S" (the environment's
// way of setting them for a test or a machine with little memory): six whole numbers, the period
// at least 1 s, the window at least the period, the settle time at least two windows.
// std::nullopt for anything else.
std::optional<RenewalLimits> parse_renewal_limits(std::string_view text);

class RenewalRule {
 public:
  using Clock = std::chrono::steady_clock;

  RenewalRule(RenewalLimits limits, Clock::time_point start) : limits_(limits) { restart(start); }

  // Records a sample of the program's memory taken at `now`.
  void sample(Clock::time_point now, std::uint64_t bytes);

  // Whether, as of the last sample, a renewal is due.
  bool due() const;

  // The caller renewed a process at `now` because the rule asked for it: a new life begins, and
  // the spacing counts from here.
  void renewed(Clock::time_point now);

  // A process ended otherwise at `now`: a new life begins; the spacing still counts from the
  // last renewal.
  void restart(Clock::time_point now);

  std::optional<std::uint64_t> settled_low() const { return settled_low_; }
  // The low of the last complete window of this life.
  std::optional<std::uint64_t> window_low() const { return window_low_; }
  const RenewalLimits& limits() const { return limits_; }

 private:
  // The window `window_index_` is complete: its low is the last window low, and one of the first
  // hour's (but the first) may be the settled low.
  void close_window();

  RenewalLimits limits_;
  Clock::time_point life_start_;
  std::optional<Clock::time_point> last_sample_;  // of this life
  long long window_index_ = 0;  // of the window being filled, from the life's start
  std::optional<std::uint64_t> filling_low_;
  std::optional<std::uint64_t> window_low_;
  std::optional<std::uint64_t> settled_low_;
  std::optional<Clock::time_point> last_renewal_;
};

}  // namespace veloria::rules
