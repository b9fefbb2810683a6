// Fakes of the shell's windowing layer and page event sink, and the arguments of a call, shared
// by the service tests.
#pragma once

#include "ipc/command_args.h"
#include "services/page_events.h"
#include "services/site_port.h"
#include "services/window_port.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace veloria::services::testing {

using nlohmann::json;

// A call's arguments: the JSON object `value`, as the page sent it.
inline ipc::CommandArgs args_of(json value) {
  // Only `value` is set; the other members of `CommandArgs`, if it has others, keep their
  // defaults.
  ipc::CommandArgs args;
  args.value = std::move(value);
  return args;
}

// Answers from the public fields and records the actions; an action on an unknown label fails.
class FakeWindowPort : public WindowPort {
 public:
  // The labels come out sorted, since they are the keys of a `std::map`, not in the order a test
  // added them.
  std::vector<std::string> window_labels() override {
    std::vector<std::string> labels;
    for (const auto& [label, state] : windows) labels.push_back(label);
    return labels;
  }
  std::optional<WindowState> window_state(const std::string& label) override {
    auto it = windows.find(label);
    if (it == windows.end()) return std::nullopt;
    // The state is returned as a copy, so a later change to `windows` shows only in the next call.
    return it->second;
  }
  std::vector<WebviewState> webviews() override { return views; }
  std::vector<MonitorInfo> monitors() override { return screens; }
  std::optional<MonitorInfo> primary_monitor() override { return primary; }
  std::optional<PhysicalPosition> cursor_position() override { return cursor; }
  // The call is recorded before the label is checked, so a failed action is in the list too. The
  // stored `WindowState` is left as it was.
  bool set_fullscreen(const std::string& label, bool fullscreen) override {
    fullscreen_calls.emplace_back(label, fullscreen);
    return windows.count(label) != 0;
  }
  bool toggle_maximize(const std::string& label) override {
    toggle_calls.push_back(label);
    return windows.count(label) != 0;
  }

  // The keys decide which labels count as known: an action on any other label is recorded but
  // returns false.
  std::map<std::string, WindowState> windows;
  std::vector<WebviewState> views;
  std::vector<MonitorInfo> screens;
  std::optional<MonitorInfo> primary;
  std::optional<PhysicalPosition> cursor;
  std::vector<std::pair<std::string, bool>> fullscreen_calls;
  std::vector<std::string> toggle_calls;
};

// Tests build this from a braced list, so the order of the fields is part of how it is used:
// window, handler, event, event id, payload.
struct Delivery {
  std::string window;
  std::uint32_t handler;
  std::string event;
  std::uint32_t event_id;
  json payload;

  bool operator==(const Delivery& o) const {
    return window == o.window && handler == o.handler && event == o.event &&
           event_id == o.event_id && payload == o.payload;
  }
};

// GoogleTest finds this operator because it sits in the namespace of `Delivery`, and uses it to
// print readable values when a comparison fails.
inline std::ostream& operator<<(std::ostream& os, const Delivery& d) {
  return os << "{" << d.window << ", handler " << d.handler << ", " << d.event << ", id "
            << d.event_id << ", " << d.payload.dump() << "}";
}

class FakeSink : public PageEventSink {
 public:
  // Emits may come from several threads at once, so the list is changed only under the lock.
  void deliver(const std::string& window_label, std::uint32_t handler, const std::string& event,
               std::uint32_t event_id, const json& payload) override {
    std::lock_guard<std::mutex> lock(mutex_);
    deliveries_.push_back({window_label, handler, event, event_id, payload});
  }
  // Reading and emptying happen under one lock, so no delivery is lost or returned twice between
  // two calls.
  std::vector<Delivery> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(deliveries_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Delivery> deliveries_;
};

// Records what reached the site layer of window "main"; a load is running from its start until
// the next clear.
class FakeSitePort : public SitePort {
 public:
  // The first load returns id 1 and true. A second one while it runs returns id 1 and false and
  // uses up no id, but its call is still recorded.
  std::optional<Load> load(const std::string& label, const std::string& address,
                           const LoadOptions& options) override {
    if (label != "main") return std::nullopt;
    std::ostringstream call;
    call << "load " << address;
    if (options.period) call << " every " << options.period->count() << " ms";
    if (options.width) call << " as " << *options.width << " px";
    if (options.hold) call << " held";
    calls.push_back(call.str());
    if (running) return Load{next_id - 1, false};
    running = true;
    return Load{next_id++, true};
  }
  // Only the latest load can be shown, and only while it runs. After a `clear`, the same id gives
  // false.
  std::optional<bool> show(const std::string& label, std::uint32_t id) override {
    if (label != "main") return std::nullopt;
    calls.push_back("show " + std::to_string(id));
    return running && id == next_id - 1;
  }
  // The return value tells whether the label is known. A known window without a shown site returns
  // true and leaves `out` empty.
  bool shown(const std::string& label, std::optional<Shown>& out) override {
    if (label != "main") return false;
    calls.push_back("shown");
    out = shown_site;
    return true;
  }
  std::optional<Shown> shown_site;
  // Each area is added as `x,y,widthxheight`, so one area at 0,0 of 10 by 20 gives `cover
  // 0,0,10x20`, and an empty list gives just `cover`.
  bool cover(const std::string& label, const std::vector<Area>& areas) override {
    if (label != "main") return false;
    std::string call = "cover";
    for (const Area& a : areas) {
      call += " " + std::to_string(a.x) + "," + std::to_string(a.y) + "," +
              std::to_string(a.width) + "x" + std::to_string(a.height);
    }
    calls.push_back(call);
    return true;
  }
  // `next_id` is not reset, so the next load gets a fresh id and an old one cannot match it.
  bool clear(const std::string& label) override {
    if (label != "main") return false;
    calls.push_back("clear");
    running = false;
    return true;
  }
  std::vector<std::string> calls;
  std::uint32_t next_id = 1;
  bool running = false;
};

}  // namespace veloria::services::testing
