#include "ipc/bridge_message.h"

#include "base/base64.h"

#include <utility>

namespace veloria::ipc {
namespace {

constexpr char kMalformedText[] = "malformed command call";

// Compact, non-ASCII characters as they are, invalid UTF-8 replaced rather than thrown on: an
// answer must always reach the page.
std::string dump(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Whether the arrays and objects of `text` nest more than `levels` deep, counted on the text alone
// (brackets inside strings do not count), so that it is safe on any input.
bool nests_deeper_than(std::string_view text, int levels) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > levels) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// The "id" of a message nested too deeply to be read whole: the parser keeps the top-level
// members that are not arrays or objects and skips the rest without building it.
Json shallow_id(std::string_view message) {
  const Json call = Json::parse(
      message.begin(), message.end(),
      [](int depth, Json::parse_event_t event, Json&) {
        return depth == 0 || (event != Json::parse_event_t::object_start &&
                              event != Json::parse_event_t::array_start);
      },
      false);
  if (!call.is_object()) return Json();
  Json id = call.value("id", Json());
  // A skipped member stays behind as a discarded value.
  return id.is_discarded() ? Json() : id;
}

}  // namespace

BridgeMessage decode_call(std::optional<std::string_view> message) {
  if (message && nests_deeper_than(*message, kMaxMessageNesting)) {
    return MalformedCall{shallow_id(*message)};
  }
  Json call;
  if (message) call = Json::parse(message->begin(), message->end(), nullptr, false);
  if (!call.is_object()) return MalformedCall{Json()};

  Json id = call.value("id", Json());
  const auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string()) return MalformedCall{std::move(id)};

  DecodedCall decoded{std::move(id), cmd->get<std::string>(), {}};
  const auto bytes = call.find("bytes");
  const auto args = call.find("args");
  if (bytes != call.end() && bytes->is_string()) {
    decoded.args.raw_bytes = true;
    // The page encodes with btoa (the standard alphabet, padded).
    decoded.args.bytes = base::decode_base64(bytes->get_ref<const std::string&>());
  } else if (args != call.end()) {
    decoded.args.value = std::move(*args);
  }
  return decoded;
}

std::string encode_reply(const Json& id, const CommandResult& result) {
  return dump(result.ok() ? Json{{"id", id}, {"ok", true}, {"value", result.value()}}
                          : Json{{"id", id}, {"ok", false}, {"error", result.error()}});
}

std::string encode_malformed(const MalformedCall& call) {
  return dump({{"id", call.id}, {"ok", false}, {"error", kMalformedText}});
}

std::string encode_event(std::uint32_t handler, const std::string& event, std::uint32_t event_id,
                         const Json& payload) {
  return dump({{"handler", handler}, {"event", event}, {"id", event_id}, {"payload", payload}});
}

}  // namespace veloria::ipc
