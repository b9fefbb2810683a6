/*
 * Turns a payload into a checked desired state or command, or into the first reason to refuse it.
 * Both payload readers go through object_refusal for size and syntax. A desired state then has its
 * rev read and each settable key sent through value_refusal, which picks the check for that key.
 * The helpers named for a refusal return the reason, so an empty optional means the value passed.
 * Results are built in a local state and handed over only once every key has passed.
 */
#include "fleet/desired_state.h"

#include "assets/site_address_refusal.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace veloria::fleet {
namespace {

// A whole number's value, or nothing for any other value (text, a fraction, 1.0, a number beyond
// 64 bits signed).
std::optional<std::int64_t> whole_number(const Json& value) {
  // The unsigned test comes first because the library's is_number_integer() is also true for
  // unsigned values, and a large one would wrap when read as signed. 9223372036854775807 passes;
  // one more gives nothing.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::string whole_range(std::int64_t lowest, std::int64_t highest) {
  return "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
}

// Why `value` cannot be an address the display shows; nothing when it can.
std::optional<std::string> address_refusal(const std::string& key, const Json& value) {
  if (!value.is_string()) return key + " must be a text";
  const auto& address = value.get_ref<const std::string&>();
  // An empty address means "show nothing", so it is accepted before the site check can see it.
  if (address.empty()) return std::nullopt;
  const auto refusal = assets::site_address_refusal(address);
  if (!refusal) return std::nullopt;
  return key + (*refusal == "own-origin" ? " is the program's own origin"
                                         : " is not an http or https address");
}

std::optional<std::string> width_refusal(const std::string& key, const Json& value) {
  if (value.is_number()) {
    // Fractions are allowed here, unlike in the other numbers: 0.5 and 16384 pass, 0 and 16384.5
    // do not.
    const double width = value.get<double>();
    if (std::isfinite(width) && width > 0 && width <= kWidestPx) return std::nullopt;
  }
  return key + " must be a number of pixels above 0 and at most 16384";
}

// Checks the items in order and rebuilds the list in `kept` from known keys only. An item {"url":
// "", "seconds": 5, "colour": 1} at index 1 is kept without its colour, and "playlist[1].colour"
// is added to `ignored`.
std::optional<std::string> playlist_refusal(const Json& value, Json& kept,
                                            std::vector<std::string>& ignored) {
  if (!value.is_array()) return std::string("playlist must be a list");
  // `kept` arrives holding the whole list as sent; starting again from an empty array is what
  // drops the unknown keys.
  kept = Json::array();
  for (std::size_t index = 0; index < value.size(); ++index) {
    const Json& item = value[index];
    const std::string name = "playlist[" + std::to_string(index) + "]";
    if (!item.is_object()) return name + " must be an object";
    // The loop below visits only keys that are present, so a missing required key has to be caught
    // here.
    if (!item.contains("url")) return name + ".url is missing";
    if (!item.contains("seconds")) return name + ".seconds is missing";
    Json known = Json::object();
    for (const auto& [key, member] : item.items()) {
      if (key == "url") {
        if (auto refusal = address_refusal(name + ".url", member)) return refusal;
      } else if (key == "seconds") {
        const auto seconds = whole_number(member);
        if (!seconds || *seconds < kShortestItemSeconds || *seconds > kLongestItemSeconds) {
          return name + ".seconds must be " +
                 whole_range(kShortestItemSeconds, kLongestItemSeconds);
        }
      } else if (key == "width") {
        if (auto refusal = width_refusal(name + ".width", member)) return refusal;
      } else {
        ignored.push_back(name + "." + key);
        // Skips the copy into `known` below, which the accepted keys all reach.
        continue;
      }
      known[key] = member;
    }
    kept.push_back(std::move(known));
  }
  return std::nullopt;
}

// Why one settable key's value is refused; nothing when it is taken (`kept` then holds it).
std::optional<std::string> value_refusal(const std::string& key, const Json& value, Json& kept,
                                         std::vector<std::string>& ignored) {
  // Copied before any check, so the branches for plain values only have to accept or refuse. On a
  // refusal `kept` still holds the bad value, and the caller must not use it.
  kept = value;
  if (key == "url") return address_refusal(key, value);
  if (key == "intervalTime") {
    const auto period = whole_number(value);
    if (period && *period >= kShortestPeriodMs && *period <= kLongestPeriodMs) return std::nullopt;
    return "intervalTime must be " + whole_range(kShortestPeriodMs, kLongestPeriodMs) +
           " (milliseconds)";
  }
  if (key == "power" || key == "autostart") {
    if (value.is_boolean()) return std::nullopt;
    return key + " must be true or false";
  }
  if (key == "playlist") return playlist_refusal(value, kept, ignored);
  // Whatever is left is taken to be width, which holds because the caller asks settable() first. A
  // key added to settable_keys() without a branch above would be checked as a width.
  return width_refusal(key, value);
}

bool settable(const std::string& key) {
  for (const std::string& known : settable_keys()) {
    if (key == known) return true;
  }
  return false;
}

// Why `payload` is not one JSON object; nothing when `object` now holds it.
std::optional<std::string> object_refusal(std::string_view payload, store::Entries& object) {
  // Measured before parsing, so an oversized message is never decoded: 16384 bytes pass, 16385 do
  // not.
  if (payload.size() > kMaxPayloadBytes) {
    return "the message's " + std::to_string(payload.size()) + " bytes are over the limit of " +
           std::to_string(kMaxPayloadBytes);
  }
  std::string problem;
  if (auto entries = store::decode_settings(payload, &problem)) {
    object = std::move(*entries);
    return std::nullopt;
  }
  // The strict reader refuses other JSON values and broken text alike; say which it was (a value
  // that starts as no JSON value does, a byte-order mark for one, is broken text).
  const auto first = payload.find_first_not_of(" \t\n\r");
  // The opening brace is left out on purpose: an object the strict reader refused is reported with
  // that reader's problem. "[1]" gives "not a JSON object", while "[1" fails accept() and gives
  // "not JSON (...)", as do empty and all-blank payloads.
  const std::string_view value_starts = "[\"-0123456789tfn";
  if (first != std::string_view::npos &&
      value_starts.find(payload[first]) != std::string_view::npos && Json::accept(payload)) {
    return std::string("not a JSON object");
  }
  return "not JSON (" + problem + ")";
}

}  // namespace

// {"rev": 7, "power": true, "colour": 1} gives a state with power set and "colour" ignored.
// {"rev": 7, "power": 1} gives no state, but a refusal that still carries rev 7.
DesiredStateReading read_desired_object(const store::Entries& object) {
  DesiredStateReading reading;
  const auto rev = object.find("rev");
  if (rev == object.end()) {
    reading.refusal = "rev is missing";
    return reading;
  }
  const Json& number = rev->second;
  // The second test admits non-negative numbers held as signed. whole_number() is not used because
  // a rev may fill all 64 unsigned bits; -1 and 1.0 are refused.
  if (number.is_number_unsigned() ||
      (number.is_number_integer() && number.get<std::int64_t>() >= 0)) {
    reading.rev = number.get<std::uint64_t>();
  } else {
    reading.refusal = "rev must be a whole number, 0 or more";
    return reading;
  }
  DesiredState state;
  state.rev = *reading.rev;
  for (const auto& [key, value] : object) {
    if (key == "rev") continue;
    if (!settable(key)) {
      state.ignored.push_back(key);
      continue;
    }
    // A fresh value for each key, moved into the state only after its check has passed.
    Json kept;
    if (auto refusal = value_refusal(key, value, kept, state.ignored)) {
      reading.refusal = std::move(*refusal);
      return reading;
    }
    state.values[key] = std::move(kept);
  }
  // Keeps rev and the ignored keys too, which `values` leaves out.
  state.object = object;
  reading.state = std::move(state);
  return reading;
}

DesiredStateReading read_desired_state(std::string_view payload) {
  store::Entries object;
  if (auto refusal = object_refusal(payload, object)) {
    DesiredStateReading reading;
    reading.refusal = std::move(*refusal);
    return reading;
  }
  return read_desired_object(object);
}

CommandReading read_command(std::string_view payload) {
  CommandReading reading;
  store::Entries object;
  if (auto refusal = object_refusal(payload, object)) {
    reading.refusal = std::move(*refusal);
    return reading;
  }
  const auto id = object.find("id");
  if (id == object.end()) {
    reading.refusal = "id is missing";
    return reading;
  }
  if (!id->second.is_string()) {
    reading.refusal = "id must be a text";
    return reading;
  }
  // Stored before op is examined, so a refusal over op can still be answered under the sender's
  // id. The earlier returns leave it null.
  reading.id = id->second;
  const auto op = object.find("op");
  if (op == object.end()) {
    reading.refusal = "op is missing";
  } else if (!op->second.is_string()) {
    reading.refusal = "op must be a text";
  } else if (op->second.get_ref<const std::string&>() != "reload") {
    reading.refusal = "unknown op \"" + op->second.get<std::string>() + "\"";
  } else {
    reading.command = Command{id->second.get<std::string>(), CommandOp::kReload};
  }
  return reading;
}

Json command_ack(const Json& id, bool ok, const std::string& error) {
  // An error passed along with ok true is dropped and null is sent. Both branches are wrapped in
  // Json because the conditional needs a single type.
  return Json{{"id", id}, {"ok", ok}, {"error", ok ? Json(nullptr) : Json(error)}};
}

}  // namespace veloria::fleet
