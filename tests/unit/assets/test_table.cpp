/*
 * Builds asset tables in memory for the tests, from plain content that is compressed here or from
 * stored bytes taken as they are. The stored bytes are kept in a map, and each change rebuilds the
 * entries and the table from it. The sample page files come from one shared map.
 */
#include "test_table.h"

#include <brotli/encode.h>

#include <cstdint>
#include <stdexcept>

namespace veloria::assets::testing {

std::string brotli(std::string_view bytes) {
  // Goes in as the room available in the buffer and comes back as the length written, to which the
  // buffer is then cut.
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

TestTable::TestTable(std::initializer_list<std::pair<std::string, std::string>> files) {
  for (const auto& [key, content] : files) stored_[key] = brotli(content);
  rebuild();
}

TestTable& TestTable::add(const std::string& key, std::string_view content) {
  return add_stored(key, brotli(content));
}

// Takes the bytes without compressing them, so tests can store damaged values. An existing key is
// overwritten.
TestTable& TestTable::add_stored(const std::string& key, std::string stored) {
  stored_[key] = std::move(stored);
  rebuild();
  return *this;
}

void TestTable::rebuild() {
  // The entries point into the strings of stored_, and replacing a string may free its old bytes.
  // They are therefore all made anew after every change, in the map's ascending key order.
  entries_.clear();
  for (const auto& [key, stored] : stored_) {
    entries_.push_back({key, reinterpret_cast<const unsigned char*>(stored.data()), stored.size()});
  }
  // Set only after the loop, since push_back may move the entries and leave an earlier pointer
  // dangling.
  table_ = AssetTable(entries_.data(), entries_.size());
}

const std::map<std::string, std::string>& page_files() {
  // Created on the first call and never destroyed, so the returned reference stays valid until the
  // program ends.
  static const auto* files = new std::map<std::string, std::string>{
      {std::string(kIndexKey),
       "<!DOCTYPE html>\n"
       "<html lang=\"de\">\n"
       "  <head>\n"
       "    <meta charset=\"UTF-8\" />\n"
       "    <link rel=\"icon\" type=\"image/svg+xml\" href=\"/quorvel.svg\" />\n"
       "    <title>Veloria - Display</title>\n"
       "    <script type=\"module\" crossorigin src=\"/assets/index-mB5i2Nm0.js\"></script>\n"
       "    <link rel=\"stylesheet\" crossorigin href=\"/assets/index-CLYFsDJU.css\">\n"
       "  </head>\n"
       "  <body>\n"
       "    <div id=\"app\"></div>\n"
       "  </body>\n"
       "</html>\n"},
      {std::string(kScriptKey), "const e=document.getElementById(\"app\");e.textContent=\"\";\n"},
      {std::string(kStyleKey), "body{margin:0;font-family:Ubuntu,sans-serif}\n"},
      {std::string(kLogoKey),
       byte_string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x02\x58\0\0\0\xC8\x08\x06\0\0\0")},
      {std::string(kRegularFontKey), byte_string("\0\1\0\0\0\x12\x01\0\0\x04\0\x20GDEF regular")},
      {std::string(kBoldFontKey), byte_string("\0\1\0\0\0\x12\x01\0\0\x04\0\x20GDEF bold")},
      {std::string(kIconKey),
       "<!-- page icon -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\">"
       "<circle cx=\"4\" cy=\"4\" r=\"4\"/></svg>\n"},
      {std::string(kPictureKey),
       "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\"><rect width=\"8\" "
       "height=\"8\"/></svg>\n"},
  };
  return *files;
}

}  // namespace veloria::assets::testing
