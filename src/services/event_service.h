// "event": named events between the page and the native side.
//
// Page commands:
//   listen {event, target?, handler: u32}  -> event id (u32). From then on the page callback
//       `handler` receives every event named `event` that is addressed to the listener (below).
//   unlisten {event, eventId: u32}         -> null. Removes the listener; an id that names no
//       listener of that event is not an error (the listener is gone either way).
//   emit {event, payload?}                 -> null. Delivers to every listener of `event`.
//   emit_to {target, event, payload?}      -> null. Delivers to the listeners of `event` whose
//       target matches `target`.
//
// Targets. A target is either a label string (short for {"kind": "AnyLabel", "label": s}) or an
// object {"kind": K, "label": s} with K one of
//   "Any"            everything; takes no label
//   "AnyLabel"       the window, webview or webview window with that label
//   "App"            the application itself; takes no label
//   "Window", "Webview", "WebviewWindow"   that kind of view with that label.
// A listener without a target listens on "Any". A listener receives an emit_to when either side
// is "Any", when both are "App", or when both name the same label and the kinds agree (equal, or
// one of them "AnyLabel").
//
// Event names are non-empty and consist of ASCII letters, digits, '-', '/', ':' and '_'; any
// other name is refused with kInvalidEventNameText. A missing payload is delivered as null.
//
// Every listener belongs to the window whose page registered it. The access policy admits event
// commands only from the main window, so that window's label is fixed at construction.
#pragma once

#include "ipc/service.h"
#include "ipc/window_label.h"
#include "services/page_events.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veloria::services {

extern const char kInvalidEventNameText[];

// Who an event is addressed to, or whom a listener listens for.
struct EventTarget {
  enum class Kind { kAny, kAnyLabel, kApp, kWindow, kWebview, kWebviewWindow };
  Kind kind = Kind::kAny;
  std::string label;  // empty for kAny and kApp

  static EventTarget Any() { return {Kind::kAny, {}}; }
  static EventTarget Label(std::string label) { return {Kind::kAnyLabel, std::move(label)}; }
};

// Whether an event addressed to `to` reaches a listener that listens for `filter`.
bool target_matches(const EventTarget& filter, const EventTarget& to);

// Whether `event` is a valid event name.
bool is_valid_event_name(const std::string& event);

class EventService : public ipc::Service {
 public:
  // `sink` must outlive the service. `page_window` is the label of the window whose page makes
  // the calls.
  explicit EventService(PageEventSink& sink, std::string page_window = ipc::kMainWindowLabel);

  const std::string& name() const override { return name_; }

  // The page's commands; run on the UI thread.
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;

  // A new document of the page registers its own listeners: those of the old one are dropped,
  // or every event would reach the new page once more after each reload, under the handler
  // numbers the old page had given, which the new page gives out again.
  void on_page_replaced(const std::string& window_label) override;

  // The native side's way to send an event to the page, for example the settings store's change
  // notices. Delivers `payload` to every listener of `event`, like the page's emit. Returns false,
  // delivering nothing, when the name is not a valid event name. Thread-safe: any thread may
  // call, concurrently with the page's commands. Deliveries are handed to the sink in the order
  // of the calls, under the service's lock, so the sink must not call back into this service.
  bool emit(const std::string& event, const nlohmann::json& payload);

  // Like emit, restricted to the listeners whose target matches `to`.
  bool emit_to(const EventTarget& to, const std::string& event, const nlohmann::json& payload);

  // The number of live listeners; for tests and diagnostics. Thread-safe.
  std::size_t listener_count() const;

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    EventTarget filter;
    std::uint32_t handler;
  };

  // Delivers under mutex_; `to` is std::nullopt for a plain emit.
  void deliver_locked(const std::optional<EventTarget>& to, const std::string& event,
                      const nlohmann::json& payload);

  const std::string name_ = "event";
  PageEventSink& sink_;
  const std::string page_window_;
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;  // in registration order
  std::uint32_t next_id_ = 1;
};

}  // namespace veloria::services
