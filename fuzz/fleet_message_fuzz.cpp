// What the broker brings a screen, on any bytes: the desired-state reader, the settings merge
// over it and the command reader. Whatever a reader accepts must be what it promises (only
// settable keys, an address the display shows, an answerable command), must come back the same
// through the cache of remote states, and a repeat of it must change nothing; whatever it refuses
// must say why. Every text that reaches the broker again (refusals, acks, the reported document)
// must be writable as JSON.
#include "assets/site_address_refusal.h"
#include "fleet/desired_state.h"
#include "fleet/remote_cache.h"
#include "fleet/reported_document.h"
#include "fleet/settings_merge.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using namespace veloria::fleet;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fleet message: %s\n", what);
  std::abort();
}

void check_address(const Json& value) {
  if (!value.is_string()) fail("an accepted address is not a text");
  const auto& address = value.get_ref<const std::string&>();
  if (!address.empty() && veloria::assets::site_address_refusal(address)) {
    fail("an accepted address is one the display refuses");
  }
}

void check_state(const DesiredState& state) {
  const auto& keys = settable_keys();
  for (const auto& [key, value] : state.values) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) fail("a key not settable");
    if (key == "url") check_address(value);
    if (key == "playlist") {
      for (const Json& item : value) check_address(item.at("url"));
    }
  }
  // Through the cache and back: the same state.
  const auto bytes = encode_remote_cache({{kScreenSource, state.object}});
  if (!bytes) fail("an accepted state cannot be cached");
  const RemoteCacheReading cached = decode_remote_cache(*bytes, {});
  const auto found = cached.states.find(kScreenSource);
  if (found == cached.states.end()) fail("an accepted state was dropped from the cache");
  const DesiredStateReading again = read_desired_object(found->second);
  if (!again.state || again.state->rev != state.rev ||
      Json(again.state->values) != Json(state.values)) {
    fail("an accepted state changed on its way through the cache");
  }
}

void check_merge(std::string_view payload) {
  SettingsMerge merge({"lobby"});
  merge.set_local({{"url", "https://local.example/"}, {"power", true}});
  const Receipt first = merge.receive(kScreenSource, payload, WallTime());
  const SettingsInForce settings = merge.in_force();
  if (first == Receipt::kApplied) {
    if (merge.receive(kScreenSource, payload, WallTime()) != Receipt::kRepeated) {
      fail("the same state again was not a repeat");
    }
    if (merge.in_force() != settings) fail("a repeat changed the settings in force");
  } else if (first == Receipt::kRefused) {
    if (merge.refused().empty() || merge.refused().back().reason.empty()) {
      fail("a refusal without its reason");
    }
    if (!merge.revs().empty()) fail("a refused state left a rev");
  }
  ReportedInputs inputs;
  inputs.settings = settings;
  inputs.revs = merge.revs();
  inputs.refused = merge.refused();
  (void)reported_document(inputs).dump();  // throws on text that is not UTF-8
}

void check_command(std::string_view payload) {
  const CommandReading reading = read_command(payload);
  if (reading.command.has_value() == !reading.refusal.empty()) {
    fail("a command both accepted and refused, or neither");
  }
  if (!reading.id.is_null() && !reading.id.is_string()) fail("an id that is not a text");
  if (reading.command && reading.id != reading.command->id)
    fail("the ack's id is not the command's");
  (void)command_ack(reading.id, reading.command.has_value(), reading.refusal).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const DesiredStateReading reading = read_desired_state(payload);
  if (reading.state.has_value() == !reading.refusal.empty()) {
    fail("a state both accepted and refused, or neither");
  }
  if (reading.state) {
    if (reading.rev != reading.state->rev) fail("the rev read is not the state's");
    check_state(*reading.state);
  }
  check_merge(payload);
  check_command(payload);
  return 0;
}
