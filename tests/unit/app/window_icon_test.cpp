// The window icon compiled into the program is the picture it is generated from, decoded here by
// gdk-pixbuf, the library the desktop's own icon loading uses.
#include "app/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>

namespace veloria::app {
namespace {

TEST(Configuration, WindowIconIsTheDecodedIconPicture) {
  GError* error = nullptr;
  GdkPixbuf* icon = gdk_pixbuf_new_from_file(VELORIA_WINDOW_ICON_PNG, &error);
  ASSERT_NE(icon, nullptr) << error->message;
  const int width = gdk_pixbuf_get_width(icon);
  const int height = gdk_pixbuf_get_height(icon);
  const int channels = gdk_pixbuf_get_n_channels(icon);
  const int stride = gdk_pixbuf_get_rowstride(icon);
  const guchar* pixels = gdk_pixbuf_read_pixels(icon);
  EXPECT_EQ(width, kWindowIconSize);
  EXPECT_EQ(height, kWindowIconSize);
  EXPECT_EQ(channels, 4);
  if (width == kWindowIconSize && height == kWindowIconSize && channels == 4) {
    int differing = 0;
    for (int y = 0; y < height; ++y) {
      const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
      if (std::memcmp(pixels + static_cast<std::size_t>(y) * stride,
                      kWindowIconRgba + y * row_bytes, row_bytes) != 0) {
        ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "rows that differ from the icon file";
  }
  g_object_unref(icon);

  // Straight alpha: the transparent corner is fully transparent, the screen's centre opaque.
  EXPECT_EQ(kWindowIconRgba[3], 0);
  const std::size_t centre = (128 * 256 + 128) * 4;
  EXPECT_EQ(kWindowIconRgba[centre + 3], 255);
}

}  // namespace
}  // namespace veloria::app
