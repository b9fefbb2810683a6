// The JSON shapes in which window, webview and monitor geometry reaches the page. All values are
// physical pixels.
#pragma once

#include "services/window_port.h"

#include <nlohmann/json.hpp>

namespace veloria::services {

// {"width": w, "height": h}
nlohmann::json size_json(const PhysicalSize& size);
// {"x": x, "y": y}
nlohmann::json position_json(const PhysicalPosition& position);
// {"name", "size", "position", "workArea": {"position", "size"}, "scaleFactor"}
nlohmann::json monitor_json(const MonitorInfo& monitor);

}  // namespace veloria::services
