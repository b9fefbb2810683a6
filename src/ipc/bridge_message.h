// The text messages of the command bridge: the call a page posts, the reply to it, and the event
// message the program sends to the page. The shell only moves these strings; their format lives
// here. Pure; any thread.
//
// A call is a JSON object with a string "cmd", an optional "id" (any JSON value, echoed in the
// reply) and either "args" (any JSON value) or "bytes" (a string in base64, for raw-bytes
// arguments). Anything else is a malformed call, and so is a message whose arrays and objects nest
// more than kMaxMessageNesting levels deep (the top-level object counting as one).
#pragma once

#include "ipc/command_args.h"
#include "ipc/command_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veloria::ipc {

// Deep enough for any value the store keeps inside its call; deeper values would exhaust the
// stack of the code that copies and writes them.
inline constexpr int kMaxMessageNesting = 512;

struct DecodedCall {
  Json id;  // null when the call has none
  std::string name;
  // A "bytes" string wins over "args"; with neither, an empty object.
  CommandArgs args;
};

// A message that is not a call. `id` is the message's "id" when the message was a JSON object, so
// that the page can still match the refusal to its call; otherwise null. In a message nested too
// deeply only an id that is not itself an array or object is kept.
struct MalformedCall {
  Json id;
};

using BridgeMessage = std::variant<DecodedCall, MalformedCall>;

// What the page posted: its text when it posted a string, std::nullopt for any other value.
BridgeMessage decode_call(std::optional<std::string_view> message);

// {"id":ID,"ok":true,"value":VALUE} or {"error":TEXT,"id":ID,"ok":false}. Bytes that are not
// valid UTF-8 come out as U+FFFD, here and in the other encoders.
std::string encode_reply(const Json& id, const CommandResult& result);

// The reply to a malformed call: {"error":"malformed command call","id":ID,"ok":false}.
std::string encode_malformed(const MalformedCall& call);

// {"event":EVENT,"handler":HANDLER,"id":EVENT_ID,"payload":PAYLOAD}
std::string encode_event(std::uint32_t handler, const std::string& event, std::uint32_t event_id,
                         const Json& payload);

}  // namespace veloria::ipc
