/*
 * Keeps one whole desired state per source and works out the settings from them on demand.
 * receive() checks the source, then the empty payload, the reader's verdict and the rev, and only
 * a state that passes them all reaches apply(), which also ends holds. in_force() rebuilds its
 * result from the holds, the states and the local entries at each call, so a change to one of them
 * needs no further update step.
 */
#include "fleet/settings_merge.h"

#include <algorithm>

namespace veloria::fleet {

std::string group_source(const std::string& group) {
  return "group:" + group;
}

SettingsMerge::SettingsMerge(std::vector<std::string> groups) : groups_(std::move(groups)) {
  for (const std::string& group : groups_) order_.push_back(group_source(group));
  order_.push_back(kScreenSource);
}

bool SettingsMerge::is_source(const std::string& source) const {
  return std::find(order_.begin(), order_.end(), source) != order_.end();
}

void SettingsMerge::set_local(store::Entries entries) {
  local_ = std::move(entries);
}

void SettingsMerge::hold(const std::string& key, Json value) {
  held_[key] = std::move(value);
}

void SettingsMerge::refuse(const std::string& source, std::optional<std::uint64_t> rev,
                           std::string reason, WallTime at) {
  // Trimming follows the append, so with ten kept an eleventh pushes out the oldest.
  refused_.push_back(Refusal{source, rev, std::move(reason), at});
  while (refused_.size() > kKeptRefusals) refused_.pop_front();
}

void SettingsMerge::apply(const std::string& source, DesiredState state) {
  // Must run before the move below, which empties `state`. Holds on keys this state does not set
  // stay.
  for (const auto& [key, value] : state.values) held_.erase(key);
  states_[source] = std::move(state);
}

Receipt SettingsMerge::receive(const std::string& source, std::string_view payload, WallTime at) {
  if (!is_source(source)) {
    refuse(source, std::nullopt, "not a source of this screen's settings", at);
    return Receipt::kRefused;
  }
  // Clearing drops the rev too: after rev 7 is cleared, rev 2 applies. Holds are left as they are.
  if (payload.empty()) {
    states_.erase(source);
    return Receipt::kCleared;
  }
  DesiredStateReading reading = read_desired_state(payload);
  // The source's earlier state stays in force when the new payload cannot be read.
  if (!reading.state) {
    refuse(source, reading.rev, std::move(reading.refusal), at);
    return Receipt::kRefused;
  }
  DesiredState& state = *reading.state;
  const auto current = states_.find(source);
  if (current != states_.end()) {
    const std::uint64_t applied = current->second.rev;
    // A repeat returns before apply(), so a retained copy delivered at a reconnect does not end a
    // hold made since.
    if (state.rev == applied) {
      if (state.object == current->second.object) return Receipt::kRepeated;
      refuse(source, state.rev, "same rev, other content", at);
      return Receipt::kRefused;
    }
    if (state.rev < applied) {
      refuse(source, state.rev,
             "rev " + std::to_string(state.rev) + " is lower than rev " + std::to_string(applied) +
                 ", the one applied",
             at);
      return Receipt::kRefused;
    }
  }
  // Named before the move into apply(). The receipt is still kApplied, though refused() grows.
  if (!state.ignored.empty()) {
    std::string names;
    for (const std::string& name : state.ignored) names += (names.empty() ? "" : ", ") + name;
    refuse(source, state.rev, "unknown keys ignored: " + names, at);
  }
  apply(source, std::move(state));
  return Receipt::kApplied;
}

// Writes the state without apply(), so holds survive it.
bool SettingsMerge::restore(const std::string& source, const store::Entries& object) {
  if (!is_source(source)) return false;
  DesiredStateReading reading = read_desired_object(object);
  if (!reading.state) return false;
  states_[source] = std::move(*reading.state);
  return true;
}

SettingsInForce SettingsMerge::in_force() const {
  SettingsInForce settings;
  for (const std::string& key : settable_keys()) {
    if (const auto held = held_.find(key); held != held_.end()) {
      settings[key] = Setting{held->second, kLocalSource};
      continue;
    }
    bool remote = false;
    // Walks from the back: with groups a and b the order is screen, group:b, group:a, and the
    // first that sets the key ends the loop.
    for (auto source = order_.rbegin(); source != order_.rend() && !remote; ++source) {
      const auto state = states_.find(*source);
      if (state == states_.end()) continue;
      const auto value = state->second.values.find(key);
      if (value == state->second.values.end()) continue;
      settings[key] = Setting{value->second, *source};
      remote = true;
    }
    // A held `power` was already taken above. A key that no source sets gets no entry at all.
    if (remote || key == "power") continue;
    if (const auto local = local_.find(key); local != local_.end()) {
      settings[key] = Setting{local->second, kLocalSource};
    }
  }
  return settings;
}

std::vector<std::string> SettingsMerge::managed() const {
  std::vector<std::string> keys;
  for (const auto& [key, setting] : in_force()) {
    // A held key counts as local here, so it is not managed even while a remote state sets it.
    if (setting.from != kLocalSource) keys.push_back(key);
  }
  return keys;
}

std::map<std::string, std::uint64_t> SettingsMerge::revs() const {
  std::map<std::string, std::uint64_t> revs;
  for (const auto& [source, state] : states_) revs[source] = state.rev;
  return revs;
}

std::map<std::string, store::Entries> SettingsMerge::accepted() const {
  std::map<std::string, store::Entries> objects;
  for (const auto& [source, state] : states_) objects[source] = state.object;
  return objects;
}

}  // namespace veloria::fleet
