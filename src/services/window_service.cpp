/*
 * Answers questions about windows, monitors and the cursor, and carries out two window actions,
 * all through the port. handle() first deals with the commands that concern no particular window.
 * The rest share an optional label: the actions go straight to the port, while a question takes
 * one snapshot of the window and runs the matching entry of state_queries() on it. The port
 * signals a missing window by false or an empty optional, and both become the same not-found
 * error.
 */
#include "services/window_service.h"

#include "ipc/window_label.h"
#include "services/window_shapes.h"

#include <functional>
#include <map>

namespace veloria::services {
namespace {

using ipc::CommandResult;
using nlohmann::json;

// One answer computed from a window's snapshot.
using StateQuery = std::function<json(const WindowState&)>;

// The keys are the command names, so a new question about a window needs just an entry here;
// handle() finds it by lookup. The map is built on the first call and shared afterwards. A theme
// other than "dark" is reported as "light".
const std::map<std::string, StateQuery>& state_queries() {
  static const std::map<std::string, StateQuery> queries = {
      {"title", [](const WindowState& s) { return json(s.title); }},
      {"inner_size", [](const WindowState& s) { return size_json(s.inner_size); }},
      {"outer_size", [](const WindowState& s) { return size_json(s.outer_size); }},
      {"inner_position", [](const WindowState& s) { return position_json(s.inner_position); }},
      {"outer_position", [](const WindowState& s) { return position_json(s.outer_position); }},
      {"scale_factor", [](const WindowState& s) { return json(s.scale_factor); }},
      {"theme", [](const WindowState& s) { return json(s.theme == "dark" ? "dark" : "light"); }},
      {"is_fullscreen", [](const WindowState& s) { return json(s.fullscreen); }},
      {"is_maximized", [](const WindowState& s) { return json(s.maximized); }},
      {"is_minimized", [](const WindowState& s) { return json(s.minimized); }},
      {"is_focused", [](const WindowState& s) { return json(s.focused); }},
      {"is_visible", [](const WindowState& s) { return json(s.visible); }},
      {"is_decorated", [](const WindowState& s) { return json(s.decorated); }},
      {"is_resizable", [](const WindowState& s) { return json(s.resizable); }},
      {"is_maximizable", [](const WindowState& s) { return json(s.maximizable); }},
      {"is_minimizable", [](const WindowState& s) { return json(s.minimizable); }},
      {"is_closable", [](const WindowState& s) { return json(s.closable); }},
      {"is_enabled", [](const WindowState& s) { return json(s.enabled); }},
      {"is_always_on_top", [](const WindowState& s) { return json(s.always_on_top); }},
      {"current_monitor",
       [](const WindowState& s) {
         return s.current_monitor ? monitor_json(*s.current_monitor) : json(nullptr);
       }},
  };
  return queries;
}

// The left and top edges belong to the monitor, the right and bottom ones do not. With two
// monitors 1920 wide side by side from x = 0, the point x = 1920 lies on the second one alone.
bool contains(const MonitorInfo& m, double x, double y) {
  return x >= static_cast<double>(m.position.x) &&
         x < static_cast<double>(m.position.x + m.size.width) &&
         y >= static_cast<double>(m.position.y) &&
         y < static_cast<double>(m.position.y + m.size.height);
}

}  // namespace

std::string window_not_found_text(const std::string& label) {
  return "Window " + label + " not found";
}

WindowService::WindowService(WindowPort& port) : port_(port) {}

std::optional<CommandResult> WindowService::handle(const std::string& command,
                                                   const ipc::CommandArgs& args) {
  if (command == "get_all_windows") return CommandResult::Ok(json(port_.window_labels()));
  if (command == "available_monitors") {
    json list = json::array();
    for (const auto& monitor : port_.monitors()) list.push_back(monitor_json(monitor));
    return CommandResult::Ok(std::move(list));
  }
  if (command == "primary_monitor") {
    auto monitor = port_.primary_monitor();
    // Having no primary monitor is a valid answer, given as null, whereas an unknown cursor
    // position below is an error.
    return CommandResult::Ok(monitor ? monitor_json(*monitor) : json(nullptr));
  }
  if (command == "cursor_position") {
    auto position = port_.cursor_position();
    if (!position) return CommandResult::Error("The cursor position is not available");
    return CommandResult::Ok(position_json(*position));
  }
  if (command == "monitor_from_point") {
    auto x = ipc::require_f64(args, "x", command);
    if (!x) return x.as_result();
    auto y = ipc::require_f64(args, "y", command);
    if (!y) return y.as_result();
    // Where monitors overlap, the first in the port's order wins; a point outside all of them
    // gives null.
    for (const auto& monitor : port_.monitors()) {
      if (contains(monitor, *x, *y)) return CommandResult::Ok(monitor_json(monitor));
    }
    return CommandResult::Ok(nullptr);
  }

  const auto& queries = state_queries();
  auto query = queries.find(command);
  // The actions are kept out of the map because its entries see a constant snapshot and cannot
  // change the window.
  const bool is_action = command == "set_fullscreen" || command == "internal_toggle_maximize";
  // Rejecting unknown names here comes before the label is read, and it guarantees that whatever
  // passes the two actions below has a valid query.
  if (query == queries.end() && !is_action) return std::nullopt;

  auto label_arg = ipc::optional_string(args, "label", command);
  if (!label_arg) return label_arg.as_result();
  const std::string label = label_arg->value_or(ipc::kMainWindowLabel);

  if (command == "set_fullscreen") {
    auto value = ipc::require_bool(args, "value", command);
    if (!value) return value.as_result();
    if (!port_.set_fullscreen(label, *value)) {
      return CommandResult::Error(window_not_found_text(label));
    }
    return CommandResult::Ok();
  }
  if (command == "internal_toggle_maximize") {
    if (!port_.toggle_maximize(label)) return CommandResult::Error(window_not_found_text(label));
    return CommandResult::Ok();
  }

  // Both actions have returned by now, so query points at an entry and may be dereferenced.
  auto state = port_.window_state(label);
  if (!state) return CommandResult::Error(window_not_found_text(label));
  return CommandResult::Ok(query->second(*state));
}

}  // namespace veloria::services
