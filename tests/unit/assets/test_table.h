// Asset tables built by hand for tests.
#pragma once

#include "assets/asset_table.h"

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veloria::assets::testing {

// A byte literal as a string, embedded NUL bytes included.
template <std::size_t N>
std::string byte_string(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// `bytes` as one brotli stream (quality 11), as the generator stores page files.
std::string brotli(std::string_view bytes);

// An asset table that owns its keys and stored bytes. Files given as content are compressed when
// added; raw stored bytes (a damaged value, say) go in as they are. The table() view stays valid
// until the next change or the end of the TestTable.
class TestTable {
 public:
  TestTable() = default;
  TestTable(std::initializer_list<std::pair<std::string, std::string>> files);
  TestTable(const TestTable&) = delete;
  TestTable& operator=(const TestTable&) = delete;

  // Adds or replaces `key` with `content` compressed.
  TestTable& add(const std::string& key, std::string_view content);
  // Adds or replaces `key` with `stored` as its value, not compressed.
  TestTable& add_stored(const std::string& key, std::string stored);

  const AssetTable& table() const { return table_; }

 private:
  void rebuild();

  // Node-based, so the keys and values that the entries point into never move; ordered by
  // byte-wise key comparison, as the table requires.
  std::map<std::string, std::string> stored_;
  std::vector<AssetEntry> entries_;
  AssetTable table_;
};

// The page files under their real keys, with small stand-in contents: the markup, script and
// style sheet as text, the logo and fonts with their real leading bytes, and the page icon
// beginning with a comment that would sniff as markup.
inline constexpr std::string_view kIndexKey = "/index.html";
inline constexpr std::string_view kScriptKey = "/assets/index-mB5i2Nm0.js";
inline constexpr std::string_view kStyleKey = "/assets/index-CLYFsDJU.css";
inline constexpr std::string_view kLogoKey = "/assets/logo-BVp4h1o-.png";
inline constexpr std::string_view kRegularFontKey = "/assets/Ubuntu-Regular-D14tH6yt.ttf";
inline constexpr std::string_view kBoldFontKey = "/assets/Ubuntu-Bold-BGoo8i9Y.ttf";
inline constexpr std::string_view kIconKey = "/quorvel.svg";
inline constexpr std::string_view kPictureKey = "/zelmor.svg";

// The stand-in contents by key.
const std::map<std::string, std::string>& page_files();

}  // namespace veloria::assets::testing
