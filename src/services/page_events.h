// How the event service reaches the page: the shell delivers an event to a listener that the
// page registered. Implemented by the shell; tests use a fake.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace veloria::services {

class PageEventSink {
 public:
  virtual ~PageEventSink() = default;

  // Calls the page callback `handler` of window `window_label` with
  // {"event": event, "id": event_id, "payload": payload}. Thread-safe; the delivery itself
  // happens on the UI thread, in call order.
  virtual void deliver(const std::string& window_label, std::uint32_t handler,
                       const std::string& event, std::uint32_t event_id,
                       const nlohmann::json& payload) = 0;
};

}  // namespace veloria::services
