/*
 * Keeps the page's listeners in one list and passes each event to the sink once for every listener
 * it matches. The page's commands arrive through handle, native events through emit and emit_to;
 * both ways check the event name first and then take the mutex. All sending ends in
 * deliver_locked, which relies on its caller holding that mutex. The list changes only on listen,
 * on unlisten and when the page is replaced.
 */
#include "services/event_service.h"

#include <algorithm>
#include <utility>

namespace veloria::services {
namespace {

using ipc::CommandResult;
using nlohmann::json;

// The names are matched exactly, including case. A kind added here must also be added to the list
// in parse_target's error text.
const std::pair<const char*, EventTarget::Kind> kKindNames[] = {
    {"Any", EventTarget::Kind::kAny},         {"AnyLabel", EventTarget::Kind::kAnyLabel},
    {"App", EventTarget::Kind::kApp},         {"Window", EventTarget::Kind::kWindow},
    {"Webview", EventTarget::Kind::kWebview}, {"WebviewWindow", EventTarget::Kind::kWebviewWindow},
};

// Decides whether parse_target demands a label. A kind added to the enum counts as labelled unless
// it is excluded here.
bool is_labelled(EventTarget::Kind kind) {
  return kind != EventTarget::Kind::kAny && kind != EventTarget::Kind::kApp;
}

// Reads a target given as a label string or as {kind, label}; the error is the full answer.
ipc::ArgResult<EventTarget> parse_target(const json& value, const std::string& command) {
  using R = ipc::ArgResult<EventTarget>;
  // A bare string is always a label, even if it spells a kind: "App" means AnyLabel with the label
  // "App", not the application.
  if (value.is_string()) return R::Value(EventTarget::Label(value.get<std::string>()));
  if (!value.is_object()) {
    return R::Error(ipc::invalid_args_text(
        "target", command, ipc::invalid_type_cause(value, "a label string or a target map")));
  }
  auto kind_it = value.find("kind");
  if (kind_it == value.end() || !kind_it->is_string()) {
    return R::Error(ipc::invalid_args_text("target", command, "the target has no `kind` string"));
  }
  const std::string kind_name = kind_it->get<std::string>();
  auto known = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                            [&](const auto& entry) { return kind_name == entry.first; });
  if (known == std::end(kKindNames)) {
    return R::Error(ipc::invalid_args_text(
        "target", command,
        "unknown target kind `" + kind_name +
            "`, expected one of Any, AnyLabel, App, Window, Webview, WebviewWindow"));
  }
  // The label stays empty for Any and App; one given with them is ignored and is not an error.
  EventTarget target{known->second, {}};
  if (is_labelled(target.kind)) {
    auto label_it = value.find("label");
    if (label_it == value.end() || !label_it->is_string()) {
      return R::Error(ipc::invalid_args_text(
          "target", command, "a target of kind `" + kind_name + "` needs a `label` string"));
    }
    target.label = label_it->get<std::string>();
  }
  return R::Value(std::move(target));
}

// The event name argument, checked.
ipc::ArgResult<std::string> read_event(const ipc::CommandArgs& args, const std::string& command) {
  auto event = ipc::require_string(args, "event", command);
  // A missing or mistyped event keeps the error of require_string; only a string that was read
  // gets as far as the name check.
  if (event && !is_valid_event_name(*event)) {
    return ipc::ArgResult<std::string>::Error(kInvalidEventNameText);
  }
  return event;
}

json read_payload(const ipc::CommandArgs& args) {
  // Raw bytes or a value that is not an object have no fields to look in, so the payload counts as
  // missing.
  if (args.raw_bytes || !args.value.is_object()) return nullptr;
  auto it = args.value.find("payload");
  return it == args.value.end() ? json(nullptr) : *it;
}

}  // namespace

// A const at namespace scope is local to its source file by default; the extern declaration in the
// header is what lets others link to it.
const char kInvalidEventNameText[] =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

bool target_matches(const EventTarget& filter, const EventTarget& to) {
  using Kind = EventTarget::Kind;
  // The order matters: Any and App carry no label, so they are settled before labels are compared.
  // Window "main" matches AnyLabel "main" but not Webview "main", and App never matches a Window.
  if (filter.kind == Kind::kAny || to.kind == Kind::kAny) return true;
  if (filter.kind == Kind::kApp || to.kind == Kind::kApp) return filter.kind == to.kind;
  if (filter.label != to.label) return false;
  return filter.kind == to.kind || filter.kind == Kind::kAnyLabel || to.kind == Kind::kAnyLabel;
}

bool is_valid_event_name(const std::string& event) {
  if (event.empty()) return false;
  return std::all_of(event.begin(), event.end(), [](char c) {
    // The ranges are spelled out because std::isalnum depends on the locale. "site/load:1" passes;
    // "a b" fails on the space.
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

EventService::EventService(PageEventSink& sink, std::string page_window)
    : sink_(sink), page_window_(std::move(page_window)) {}

std::optional<CommandResult> EventService::handle(const std::string& command,
                                                  const ipc::CommandArgs& args) {
  if (command == "listen") {
    auto event = read_event(args, command);
    if (!event) return event.as_result();
    auto handler = ipc::require_u32(args, "handler", command);
    if (!handler) return handler.as_result();
    EventTarget filter = EventTarget::Any();
    // An absent target and an explicit null both leave the filter at Any.
    if (args.value.is_object() && args.value.contains("target") &&
        !args.value.at("target").is_null()) {
      auto target = parse_target(args.value.at("target"), command);
      if (!target) return target.as_result();
      filter = *target;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Ids start at 1 and are not reset when the page is replaced, so a late unlisten from the old
    // page does not hit a new listener, short of the 32-bit counter wrapping. A listen refused
    // above uses up no id.
    const std::uint32_t id = next_id_++;
    listeners_.push_back({id, *event, std::move(filter), *handler});
    return CommandResult::Ok(id);
  }
  if (command == "unlisten") {
    auto event = read_event(args, command);
    if (!event) return event.as_result();
    auto id = ipc::require_u32(args, "eventId", command);
    if (!id) return id.as_result();
    std::lock_guard<std::mutex> lock(mutex_);
    // Both id and event must match, so an id sent with the wrong event name removes nothing. The
    // remaining listeners keep their order.
    listeners_.erase(
        std::remove_if(listeners_.begin(), listeners_.end(),
                       [&](const Listener& l) { return l.id == *id && l.event == *event; }),
        listeners_.end());
    return CommandResult::Ok();
  }
  if (command == "emit") {
    auto event = read_event(args, command);
    if (!event) return event.as_result();
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a target the filters are not consulted: a listener registered for one label gets
    // this event too.
    deliver_locked(std::nullopt, *event, read_payload(args));
    return CommandResult::Ok();
  }
  if (command == "emit_to") {
    auto target_arg = ipc::require_value(args, "target", command);
    if (!target_arg) return target_arg.as_result();
    // The target is checked before the event name, so when both are wrong the answer is about the
    // target.
    auto target = parse_target(*target_arg, command);
    if (!target) return target.as_result();
    auto event = read_event(args, command);
    if (!event) return event.as_result();
    std::lock_guard<std::mutex> lock(mutex_);
    deliver_locked(*target, *event, read_payload(args));
    return CommandResult::Ok();
  }
  return std::nullopt;
}

// True means that the name was valid, not that anyone was listening.
bool EventService::emit(const std::string& event, const nlohmann::json& payload) {
  if (!is_valid_event_name(event)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  deliver_locked(std::nullopt, event, payload);
  return true;
}

bool EventService::emit_to(const EventTarget& to, const std::string& event,
                           const nlohmann::json& payload) {
  if (!is_valid_event_name(event)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  deliver_locked(to, event, payload);
  return true;
}

void EventService::on_page_replaced(const std::string& window_label) {
  // The listeners all belong to page_window_, so a new document in another window must leave them
  // alone.
  if (window_label != page_window_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.clear();
}

std::size_t EventService::listener_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listeners_.size();
}

// Must not lock: the callers hold mutex_, and std::mutex cannot be taken twice by one thread. Two
// listeners of the same event each get their own delivery, even with equal handlers.
void EventService::deliver_locked(const std::optional<EventTarget>& to, const std::string& event,
                                  const nlohmann::json& payload) {
  for (const auto& listener : listeners_) {
    if (listener.event != event) continue;
    if (to && !target_matches(listener.filter, *to)) continue;
    sink_.deliver(page_window_, listener.handler, event, listener.id, payload);
  }
}

}  // namespace veloria::services
