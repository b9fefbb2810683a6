// The settings in force on a screen that a broker sets, where each came from, and what was
// refused. Pure and single-threaded: its owner calls it from one thread at a time.
//
// Sources, in rising precedence: the local settings file ("local"), each of the screen's groups
// in the order remote.json lists them ("group:<g>"), the screen's own desired state ("screen").
// A settable key (desired_state.h) takes its value from the highest source that sets it; a key
// that a desired state no longer sets falls back to the next. `power` takes no value from the
// local file, whose `power` only records the last switch for the page's recovery: where no
// remote source sets it, it is not in force here and the page's own rules decide.
//
// A direct change at the screen (the power button, Escape) holds its key at the value it set,
// reported as "local", until a newer rev of any source that sets that key is applied.
//
// Revs count per source. A state with a higher rev than its source's last one (or the first since
// the source was cleared) applies. The same rev is the broker's retained copy, delivered again at
// every connect: with the same content it is ignored without a word, with other content it is
// ignored and named "same rev, other content". A lower rev is refused and named. An empty payload
// (how the broker clears a retained message) removes the source's state and its rev. A state the
// reader refuses (desired_state.h) is named with its reason and nothing of it applies; keys it
// ignored are named while the rest applies. The last kKeptRefusals of these are kept.
#pragma once

#include "fleet/desired_state.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veloria::fleet {

using WallTime = std::chrono::system_clock::time_point;

inline constexpr char kLocalSource[] = "local";
inline constexpr char kScreenSource[] = "screen";
inline constexpr std::size_t kKeptRefusals = 10;

// "group:<group>".
std::string group_source(const std::string& group);

struct Setting {
  Json value;
  std::string from;  // "local", "group:<g>" or "screen"
  bool operator==(const Setting& other) const { return value == other.value && from == other.from; }
};
using SettingsInForce = std::map<std::string, Setting>;

// A desired state that did not apply, or applied without some of its keys.
struct Refusal {
  std::string from;                  // the source: "group:<g>" or "screen"
  std::optional<std::uint64_t> rev;  // its rev, when one could be read
  std::string reason;
  WallTime at;
};

enum class Receipt {
  kApplied,   // the state is the source's now (keys it ignored are named)
  kCleared,   // an empty payload: the source has no state and no rev any more
  kRepeated,  // the same rev with the same content: nothing happens, nothing is named
  kRefused,   // nothing of it applies; named in refused()
};

class SettingsMerge {
 public:
  // `groups` in rising precedence, as remote.json lists them.
  explicit SettingsMerge(std::vector<std::string> groups);

  // The local settings file's entries, at start and after every change of the store.
  void set_local(store::Entries entries);
  // A direct change at the screen: `key` holds `value` until a newer rev sets it.
  void hold(const std::string& key, Json value);
  // A payload that came on `source`'s desired topic at `at`. A source that is neither the
  // screen nor one of its groups is refused.
  Receipt receive(const std::string& source, std::string_view payload, WallTime at);
  // A state from the cache at start: applied as it was accepted before, with its rev, without
  // rev checks and without naming anything. False (and nothing changes) when the source is not
  // this screen's or the state does not pass the reader's checks any more.
  bool restore(const std::string& source, const store::Entries& object);

  SettingsInForce in_force() const;
  // The keys in force from a remote source, which the screen's settings form cannot change.
  std::vector<std::string> managed() const;
  // Each source with a state: its rev.
  std::map<std::string, std::uint64_t> revs() const;
  // Each source with a state: the object as it was accepted, for the cache.
  std::map<std::string, store::Entries> accepted() const;
  // The latest refusals, oldest first, at most kKeptRefusals.
  const std::deque<Refusal>& refused() const { return refused_; }
  const std::vector<std::string>& groups() const { return groups_; }

 private:
  bool is_source(const std::string& source) const;
  void refuse(const std::string& source, std::optional<std::uint64_t> rev, std::string reason,
              WallTime at);
  void apply(const std::string& source, DesiredState state);

  std::vector<std::string> groups_;
  // The sources in rising precedence: the groups', then the screen's.
  std::vector<std::string> order_;
  store::Entries local_;
  std::map<std::string, DesiredState> states_;
  std::map<std::string, Json> held_;
  std::deque<Refusal> refused_;
};

}  // namespace veloria::fleet
