// The zoom that lays a site's page out as if the window were `layout_width` CSS pixels wide:
// the window's real width over that width, so that the page fills the window at its scale.
#pragma once

#include <optional>

namespace veloria::rules {

// The zoom level for a window `window_width` pixels wide: 1 without a layout width, or while
// the window has no width yet (it is set again once it has one).
double page_zoom(int window_width, std::optional<double> layout_width);

}  // namespace veloria::rules
