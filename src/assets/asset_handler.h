// Answers the web engine's requests to the application's own origin from an asset table.
#pragma once

#include "assets/asset_table.h"
#include "assets/own_origin.h"

#include <string>
#include <string_view>
#include <vector>

namespace veloria::assets {

struct AssetHeader {
  std::string name;
  std::string value;

  friend bool operator==(const AssetHeader& a, const AssetHeader& b) {
    return a.name == b.name && a.value == b.value;
  }
};

// A complete answer to one request. Owns its data.
struct AssetResponse {
  int status = 0;
  // In the order they are to be sent; never a content-security policy or caching header.
  std::vector<AssetHeader> headers;
  // The file's bytes (or the failure text in UTF-8); not necessarily text.
  std::string body;

  // The value of the first header named exactly `name`, or an empty view. Valid while the
  // response is unchanged.
  std::string_view header(std::string_view name) const;
};

// Answers the request for `address` (the request's full address; method, headers and body of the
// request play no part) from `table`:
// - success: status 200, headers "Access-Control-Allow-Origin: veloria://localhost" then
//   "Content-Type", body the file's bytes; a page (its key ends ".html") is passed through UTF-8
//   with invalid sequences replaced by U+FFFD;
// - no file found, not even "/index.html": status 500, headers "Content-Type: text/plain" then
//   "Access-Control-Allow-Origin", body "asset not found: " + the requested path in UTF-8.
// Paths missing from the table are answered with "/index.html" as long as it decodes. Decodes
// afresh on every call and keeps no state, so any thread may call it at any time.
AssetResponse handle_asset_request(const AssetTable& table, std::string_view address);

}  // namespace veloria::assets
