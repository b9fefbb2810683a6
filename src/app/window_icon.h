// The window icon: the 256 by 256 application icon as straight (not premultiplied) RGBA, 8 bits
// per channel, rows from top to bottom. Generated at build time from icons/128x128@2x.png.
#pragma once

#include <cstddef>

namespace veloria::app {

inline constexpr int kWindowIconSize = 256;
inline constexpr std::size_t kWindowIconBytes = 256 * 256 * 4;  // 262,144
extern const unsigned char kWindowIconRgba[kWindowIconBytes];

}  // namespace veloria::app
