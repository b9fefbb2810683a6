/*
 * Turns one request address into a complete response. The address is reduced to a requested path,
 * the path is expanded into four table keys, and the first key whose value decodes supplies the
 * body. The key found decides whether the body is passed through UTF-8 repair, while the requested
 * path and the finished body decide the content type. Nothing is kept between calls.
 */
#include "assets/asset_handler.h"

#include "assets/asset_lookup.h"
#include "assets/content_type.h"
#include "assets/request_path.h"
#include "assets/utf8.h"

#include <optional>
#include <utility>

namespace veloria::assets {

namespace {

constexpr std::string_view kAllowOrigin = "Access-Control-Allow-Origin";
constexpr std::string_view kContentType = "Content-Type";
constexpr std::string_view kPageSuffix = ".html";
constexpr std::string_view kEntryPage = "index.html";

struct Found {
  std::string key;
  std::string bytes;
};

// The first of the four lookups for `requested` that returns bytes: the path itself, with
// ".html", with "/index.html", and the entry page.
std::optional<Found> find_file(const AssetTable& table, const std::string& requested) {
  // For "about" the keys are "/about", "/about.html", "/about/index.html" and "/index.html", in
  // that order, so an exact file wins over a page.
  const std::string candidates[] = {
      table_key(requested),
      table_key(requested + std::string(kPageSuffix)),
      table_key(requested + "/" + std::string(kEntryPage)),
      table_key(kEntryPage),
  };
  for (const std::string& key : candidates) {
    // A value that fails to decode counts as a miss, and the search goes on to the next key.
    if (std::optional<std::string> bytes = lookup_asset(table, key)) {
      return Found{key, std::move(*bytes)};
    }
  }
  return std::nullopt;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string_view AssetResponse::header(std::string_view name) const {
  for (const AssetHeader& h : headers) {
    if (h.name == name) return h.value;
  }
  return {};
}

AssetResponse handle_asset_request(const AssetTable& table, std::string_view address) {
  const std::string requested = requested_path(path_of_address(address));
  std::optional<Found> found = find_file(table, requested);
  AssetResponse response;
  if (!found) {
    response.status = 500;
    response.headers = {{std::string(kContentType), "text/plain"},
                        {std::string(kAllowOrigin), std::string(kOwnOrigin)}};
    response.body = "asset not found: " + requested;
    return response;
  }
  response.status = 200;
  response.body =
      ends_with(found->key, kPageSuffix) ? to_valid_utf8(found->bytes) : std::move(found->bytes);
  // Built after the body, because the content type is sniffed from the bytes as sent.
  response.headers = {
      {std::string(kAllowOrigin), std::string(kOwnOrigin)},
      {std::string(kContentType), std::string(choose_content_type(requested, response.body))}};
  return response;
}

}  // namespace veloria::assets
