// The document a screen publishes, retained, on `screen/<id>/reported`: what it shows, the
// settings in force with their sources, the revs, what was refused, its recoveries and memory.
// Built from plain inputs, so that the clock and the screen's offset from UTC are the caller's.
// Pure; any thread.
//
//   {"at", "version", "uptime_s",
//    "settings": {key: {"value", "from"}}, "revs": {source: rev},
//    "shows": {"state", "address", "since"}, "lastError": {"reason", "at"} or null,
//    "refused": [{"from", "rev", "reason", "at"}, … oldest first, at most ten],
//    "recoveries": {"page": n, "site": n}, "memory": bytes or null}
//
// Times are ISO 8601 to the second with the screen's offset ("2027-01-03T05:41:13+01:00"), all of
// them with the offset at "at": a time before a change of summer time is still the right moment.
// A time not known (no picture shown yet) is null, as is a rev that could not be read.
#pragma once

#include "fleet/settings_merge.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace veloria::fleet {

// What the screen shows:
//   kLive     a picture is shown and the latest load of its address ended well
//   kStale    a picture is shown, but the site's process ended under it, the loads after it
//             failed, or no load was asked for in two periods and a minute
//   kFailed   no picture; the last load failed and the page shows its notice
//   kNothing  on, with nothing to show: an empty address, the settings view, the first load
//             still running
//   kOff      the display is off
enum class ShowState { kLive, kStale, kFailed, kNothing, kOff };

// "live", "stale", "failed", "nothing", "off".
const char* show_state_name(ShowState state);

struct Shows {
  ShowState state = ShowState::kNothing;
  std::string address;            // the address shown or being loaded; "" for none
  std::optional<WallTime> since;  // the last good picture
};

struct LastError {
  std::string reason;
  WallTime at;
};

struct ReportedInputs {
  WallTime at;
  std::chrono::seconds utc_offset{0};  // the screen's offset from UTC at `at`
  std::string version;
  std::int64_t uptime_s = 0;
  SettingsInForce settings;
  std::map<std::string, std::uint64_t> revs;
  Shows shows;
  std::optional<LastError> last_error;
  std::deque<Refusal> refused;
  unsigned long page_recoveries = 0;
  unsigned long site_recoveries = 0;
  std::optional<std::uint64_t> memory;  // PSS of the program's process tree, in bytes
};

Json reported_document(const ReportedInputs& inputs);

// `time` in ISO 8601 to the second, at `utc_offset` from UTC, the offset in whole minutes ("Z" is
// never written: "+00:00").
std::string iso8601(WallTime time, std::chrono::seconds utc_offset);

}  // namespace veloria::fleet
