// The zoom that lays a page out for a width of its own.
#include "rules/page_zoom.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace veloria::rules {
namespace {

TEST(PageZoom, IsTheWindowsWidthOverTheLayoutWidth) {
  struct Case {
    int window;
    std::optional<double> layout;
    double zoom;
  };
  const std::vector<Case> cases = {
      {1280, std::nullopt, 1.0},  // no width of its own: as the window
      {1280, 2560.0, 0.5},        // a 4K layout on a smaller window: smaller
      {1280, 640.0, 2.0},         // a small layout: larger
      {1920, 1920.0, 1.0},       {800, 1200.0, 800.0 / 1200.0},
      {1, 2560.0, 1.0},                             // not laid out yet
      {0, 2560.0, 1.0},          {1280, 0.0, 1.0},  // no usable width
      {1280, -5.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    EXPECT_DOUBLE_EQ(page_zoom(c.window, c.layout), c.zoom);
  }
}

}  // namespace
}  // namespace veloria::rules
