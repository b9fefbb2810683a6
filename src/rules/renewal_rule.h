// When the web content process is due to be renewed because the engine's memory has crept up.
//
// The engine keeps a little of every page it loads (caches, script heap, allocator slack): about
// 1 MiB of the program's PSS per 1,000 reloads, without levelling off. A kiosk reloads 17,000
// times a day at the default period, so over weeks that is the machine's memory. Ending the web
// content process gives all of it back; the page then comes back through the recovery path.
//
// The rule: the program's memory is sampled now and then; the first sample once the page has
// settled is its settled level; the renewal is due when a later sample exceeds the settled level
// by more than the margin. A renewal (or any other end of the process) starts a new life whose
// level is measured afresh. Pure logic: the caller samples and acts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veloria::rules {

struct RenewalLimits {
  // Long enough for the page, its first frames and the engine's caches to have reached their
  // working size after a start or a renewal.
  std::chrono::seconds settle_time{120};
  // Above the swing of the program's PSS from one reload to the next (about 3 MiB either way
  // on this engine), and small enough to keep the program within 16 MiB of its settled level.
  // At 1 MiB per 1,000 reloads this renews the process about once every 12,000 reloads, under
  // once a day at the default period, each time with a gap of about a second on the screen.
  std::uint64_t margin_bytes = 12u * 1024 * 1024;
  // Sampling costs a walk over /proc; twice a minute sees the growth long before it matters.
  std::chrono::seconds sample_period{30};
};

// Limits written as "SETTLE_S,PERIOD_S,MARGIN_MIB" (the environment's way of setting them for a
// test or a machine with little memory): all three whole numbers, the period at least 1 s.
// std::nullopt for anything else.
std::optional<RenewalLimits> parse_renewal_limits(std::string_view text);

class RenewalRule {
 public:
  using Clock = std::chrono::steady_clock;

  RenewalRule(RenewalLimits limits, Clock::time_point start) : limits_(limits), start_(start) {}

  // Records a sample of the program's memory taken at `now`.
  void sample(Clock::time_point now, std::uint64_t bytes);

  // Whether the last sample asks for a renewal.
  bool due() const { return due_; }

  // The process has ended (renewed or otherwise) at `now`: a new life begins.
  void restart(Clock::time_point now);

  std::optional<std::uint64_t> settled_level() const { return settled_; }
  std::uint64_t last_sample() const { return last_; }
  const RenewalLimits& limits() const { return limits_; }

 private:
  RenewalLimits limits_;
  Clock::time_point start_;
  std::optional<std::uint64_t> settled_;
  std::uint64_t last_ = 0;
  bool due_ = false;
};

}  // namespace veloria::rules
