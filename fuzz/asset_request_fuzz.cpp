// The own-origin request handler on any address, over two small tables: one with an entry page
// (every address is answered) and one without (unknown paths fail). Properties besides "no
// crash": the answer is 200 or 500 with exactly the two headers the engine expects; a 200 answer
// carries the bytes of a file in the table (a page passed through UTF-8), never anything else,
// and never the damaged entry's; a 500 answer names the path as valid UTF-8.
#include "assets/asset_handler.h"
#include "assets/utf8.h"

#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using veloria::assets::AssetEntry;
using veloria::assets::AssetResponse;
using veloria::assets::AssetTable;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "asset request: %s\n", what.c_str());
  std::abort();
}

std::string brotli(std::string_view bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    fail("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// A table over its own storage, with the bodies that may be answered from it.
class Table {
 public:
  Table(const std::map<std::string, std::string>& files, const std::string& damaged_key) {
    for (const auto& [key, content] : files) {
      stored_[key] = brotli(content);
      bodies_.insert(content);
      bodies_.insert(veloria::assets::to_valid_utf8(content));
    }
    stored_[damaged_key] = "\x1b\x03\x00\xf8garbage that is no brotli stream";
    for (const auto& [key, stored] : stored_) {
      entries_.push_back(
          {key, reinterpret_cast<const unsigned char*>(stored.data()), stored.size()});
    }
    table_ = AssetTable(entries_.data(), entries_.size());
    if (!table_.keys_sorted_and_unique()) fail("table keys out of order");
  }
  const AssetTable& table() const { return table_; }
  bool holds(const std::string& body) const { return bodies_.count(body) != 0; }

 private:
  std::map<std::string, std::string> stored_;
  std::vector<AssetEntry> entries_;
  std::set<std::string> bodies_;
  AssetTable table_;
};

std::map<std::string, std::string> page_files(bool with_entry_page) {
  std::map<std::string, std::string> files = {
      {"/assets/index-mB5i2Nm0.js", "console.log('display');"},
      {"/assets/index-CLYFsDJU.css", "body { margin: 0 }"},
      {"/assets/logo-BVp4h1o-.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"/docs/index.html", "<p>docs</p>"},
      {"/docs/guide.html", "<p>guide \xff\xfe</p>"},
      {"/a b/%41.txt", "percent"},
      {"/\xc3\xa9t\xc3\xa9.svg", "<svg/>"},
  };
  if (with_entry_page) files["/index.html"] = "<!doctype html><title>Veloria</title>";
  return files;
}

const Table& table(bool with_entry_page) {
  static const Table with(page_files(true), "/assets/broken.js");
  static const Table without(page_files(false), "/index.html");
  return with_entry_page ? with : without;
}

}  // namespace

// The first byte picks the table and whether the rest is a path after the own origin or a whole
// address.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool with_entry_page = (data[0] & 1) != 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string address =
      (data[0] & 2) != 0 ? std::string(veloria::assets::kOwnOrigin) + "/" + rest : rest;
  const Table& files = table(with_entry_page);

  const AssetResponse response = veloria::assets::handle_asset_request(files.table(), address);
  if (response.headers.size() != 2) fail("not exactly two headers for " + address);
  if (response.header("Access-Control-Allow-Origin") != veloria::assets::kOwnOrigin) {
    fail("no own-origin header for " + address);
  }
  if (response.status == 200) {
    if (response.header("Content-Type").empty()) fail("no content type for " + address);
    if (!files.holds(response.body)) fail("an answer that is no file of the table: " + address);
    return 0;
  }
  if (response.status != 500) fail("status " + std::to_string(response.status));
  if (with_entry_page) fail("the entry page was not the answer for " + address);
  if (response.header("Content-Type") != "text/plain") fail("failure not in plain text");
  const std::string_view prefix = "asset not found: ";
  if (response.body.compare(0, prefix.size(), prefix) != 0) fail("failure text " + response.body);
  if (veloria::assets::to_valid_utf8(response.body) != response.body) {
    fail("failure text not UTF-8 for " + address);
  }
  return 0;
}
