// What an administrator sends a screen through the broker, read and checked before any of it
// applies: a desired state (retained on `screen/<id>/desired` and `group/<g>/desired`) and a
// command (`screen/<id>/cmd`). Pure; any thread.
//
// A desired state is one JSON object, read with the settings file's strict reader
// (store/settings_format.h), of at most kMaxPayloadBytes bytes:
//   rev           required; a whole number, 0 or more (counted per source by settings_merge.h)
//   url           text; an address the display would show (assets/site_address_refusal.h: http
//                 and https, never the program's own origin), or "" for nothing, as the
//                 settings file allows
//   intervalTime  whole milliseconds from kShortestPeriodMs (1 s) to kLongestPeriodMs (24 h)
//   power         true or false
//   autostart     true or false
//   playlist      a list (possibly empty) of {"url", "seconds", "width"?}: url as above, seconds
//                 whole from 1 to 86400, width as below
//   width         the site's width in pixels: a number above 0, at most kWidestPx (16384, twice
//                 the width of an 8K screen)
// One bad value refuses the whole state, with the first reason found; nothing of it applies.
// Keys not in this list (at the top or in a playlist item) are ignored and named, and the rest
// applies, so that a screen not yet updated takes a newer state.
//
// A command is one JSON object {"id": text, "op": "reload"}, of at most kMaxPayloadBytes bytes.
// It is answered on `screen/<id>/ack` (command_ack below); a command that cannot be read, or
// whose id is missing or not a text, is answered with "id": null.
#pragma once

#include "store/settings_format.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veloria::fleet {

using Json = nlohmann::json;

inline constexpr std::size_t kMaxPayloadBytes = 16 * 1024;
inline constexpr std::int64_t kShortestPeriodMs = 1000;
inline constexpr std::int64_t kLongestPeriodMs = 24 * 60 * 60 * 1000;
inline constexpr std::int64_t kShortestItemSeconds = 1;
inline constexpr std::int64_t kLongestItemSeconds = 24 * 60 * 60;
inline constexpr double kWidestPx = 16384;

// The settings a desired state may set, in the order the reported document lists them.
inline const std::vector<std::string>& settable_keys() {
  static const std::vector<std::string> keys = {"url",       "intervalTime", "power",
                                                "autostart", "playlist",     "width"};
  return keys;
}

// An accepted desired state.
struct DesiredState {
  std::uint64_t rev = 0;
  // The settable keys it sets, each checked; a playlist item keeps only its known keys.
  store::Entries values;
  // What was ignored, in the order met: top-level keys by name ("colour"), a playlist item's as
  // "playlist[1].colour" (items counted from 0).
  std::vector<std::string> ignored;
  // The object as it came, for telling a repeat from other content under the same rev and for the
  // cache.
  store::Entries object;
};

struct DesiredStateReading {
  std::optional<DesiredState> state;  // set when accepted
  std::optional<std::uint64_t> rev;   // the rev, when one could be read (also when refused)
  std::string refusal;                // why it was refused, in English; empty when accepted
};

// Reads a payload as it came from the broker. An empty payload (a cleared retained message) is
// settings_merge.h's business, not a state: here it is refused as not JSON.
DesiredStateReading read_desired_state(std::string_view payload);
// The same checks over an object already read (the cache's copy of an accepted state).
DesiredStateReading read_desired_object(const store::Entries& object);

enum class CommandOp { kReload };

struct Command {
  std::string id;
  CommandOp op = CommandOp::kReload;
};

struct CommandReading {
  std::optional<Command> command;  // set when accepted
  Json id;                         // the command's id when it is a text, otherwise null
  std::string refusal;             // why it was refused; empty when accepted
};

CommandReading read_command(std::string_view payload);

// The answer on `screen/<id>/ack`: {"id": id, "ok": ok, "error": error or null}.
Json command_ack(const Json& id, bool ok, const std::string& error = std::string());

}  // namespace veloria::fleet
