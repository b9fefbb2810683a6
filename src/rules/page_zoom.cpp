#include "rules/page_zoom.h"

namespace veloria::rules {

double page_zoom(int window_width, std::optional<double> layout_width) {
  // A window not yet laid out has a width of 1 in GTK.
  if (!layout_width || !(*layout_width > 0) || window_width <= 1) return 1.0;
  return static_cast<double>(window_width) / *layout_width;
}

}  // namespace veloria::rules
