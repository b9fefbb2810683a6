/*
 * Turns geometry structs into JSON objects, with monitors reusing the size and position helpers,
 * so changing either helper also changes monitor answers.
 */
#include "services/window_shapes.h"

namespace veloria::services {

nlohmann::json size_json(const PhysicalSize& size) {
  // The library makes this an object only because every inner pair starts with a string; otherwise
  // it becomes an array.
  return {{"width", size.width}, {"height", size.height}};
}

nlohmann::json position_json(const PhysicalPosition& position) {
  return {{"x", position.x}, {"y", position.y}};
}

nlohmann::json monitor_json(const MonitorInfo& monitor) {
  return {{"name", monitor.name},
          {"size", size_json(monitor.size)},
          {"position", position_json(monitor.position)},
          {"workArea",
           {{"position", position_json(monitor.work_area_position)},
            {"size", size_json(monitor.work_area_size)}}},
          {"scaleFactor", monitor.scale_factor}};
}

}  // namespace veloria::services
