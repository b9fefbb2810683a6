// Decodes the 256 by 256 application icon (PNG) into straight RGBA bytes, rows top to bottom, and
// writes them as a C++ source file defining veloria::app::kWindowIconRgba.
//
// Usage: veloria-icon-gen ICON.png OUT.cpp
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: veloria-icon-gen ICON.png OUT.cpp\n";
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
  if (pixbuf == nullptr) {
    std::cerr << "veloria-icon-gen: " << argv[1] << ": " << error->message << "\n";
    g_error_free(error);
    return 1;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (width != 256 || height != 256 || !gdk_pixbuf_get_has_alpha(pixbuf) ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) != 4) {
    std::cerr << "veloria-icon-gen: the icon must be 256 by 256 RGBA with 8 bits per channel\n";
    return 1;
  }
  // GdkPixbuf keeps straight alpha; rows may be padded, so copy row by row.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);

  std::ofstream out(argv[2], std::ios::binary);
  out << "// Generated from the application icon by veloria-icon-gen. Do not edit.\n"
         "#include \"app/window_icon.h\"\n\n"
         "namespace veloria::app {\n\n"
         "const unsigned char kWindowIconRgba[kWindowIconBytes] = {\n";
  char buffer[8];
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width * 4; ++x) {
      std::snprintf(buffer, sizeof buffer, "%u,", row[x]);
      out << buffer;
      if (x % 32 == 31) out << '\n';
    }
  }
  out << "};\n\n}  // namespace veloria::app\n";
  g_object_unref(pixbuf);
  return out ? 0 : 1;
}
