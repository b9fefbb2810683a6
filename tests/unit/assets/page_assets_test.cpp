// The asset table generated from the built page.
#include "assets/page_assets.h"
#include "assets/asset_handler.h"
#include "assets/asset_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <string>

namespace veloria::assets {
namespace {

const std::string kOrigin(kOwnOrigin);

// The size is tested first because the subtraction is unsigned: for a text shorter than the suffix
// it would wrap to a huge position, and compare would throw.
bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(PageAssets, EveryEntryDecodes) {
  // An empty table would let the loop below pass without checking anything.
  ASSERT_GT(page_assets().size(), 0u);
  for (const AssetEntry& entry : page_assets()) {
    SCOPED_TRACE(std::string(entry.key));
    // Keys formed from ordinary request paths begin with "/", so a file stored without it would
    // not be found by its path.
    EXPECT_EQ(entry.key.substr(0, 1), "/");
    std::optional<std::string> bytes = decode_entry(entry);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_FALSE(bytes->empty());
  }
}

TEST(PageAssets, RootServesTheEntryPage) {
  const std::optional<std::string> entry_page = lookup_asset(page_assets(), "/index.html");
  ASSERT_TRUE(entry_page.has_value());
  // "/" is read as "index.html", and "/settings" is expected to fall back to the entry page.
  for (const char* path : {"/", "/index.html", "/settings"}) {
    SCOPED_TRACE(path);
    const AssetResponse response = handle_asset_request(page_assets(), kOrigin + path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, *entry_page);
    EXPECT_EQ(response.header("Content-Type"), "text/html");
  }
}

TEST(PageAssets, EveryFileGetsTheContentTypeOfItsKind) {
  const std::map<std::string, std::string> type_by_kind = {
      {".js", "text/javascript"},        {".css", "text/css"},      {".png", "image/png"},
      {".ttf", "application/font-sfnt"}, {".svg", "image/svg+xml"}, {".html", "text/html"},
  };
  for (const AssetEntry& entry : page_assets()) {
    const std::string key(entry.key);
    SCOPED_TRACE(key);
    // Takes the text from the last dot on, so "/assets/a.min.js" gives ".js". A key without a dot
    // makes substr throw, which fails the test.
    const std::string kind = key.substr(key.rfind('.'));
    const auto expected = type_by_kind.find(kind);
    ASSERT_NE(expected, type_by_kind.end()) << "the page has a file of a kind not checked here";

    const AssetResponse response = handle_asset_request(page_assets(), kOrigin + key);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), expected->second);
    // Pages pass through UTF-8 on their way out, so only the other files are compared with their
    // decoded bytes.
    if (kind != ".html") {
      EXPECT_EQ(response.body, decode_entry(entry));
    }
  }
}

// The markup names the script, the style sheet and the icon; the style sheet names the logo and
// the fonts. Every such address within the origin must be a key, or the page would get the entry
// page in place of the file.
TEST(PageAssets, EveryAddressThePageNamesIsInTheTable) {
  // The first group takes quoted src and href values, the second url() with or without quotes.
  // Both want a leading "/", so addresses that start with a scheme are skipped.
  const std::regex reference(R"re((?:src|href)="(/[^"]*)"|url\(["']?(/[^)"']*))re");
  int references = 0;
  for (const AssetEntry& entry : page_assets()) {
    const std::string key(entry.key);
    if (!ends_with(key, ".html") && !ends_with(key, ".css")) continue;
    const std::optional<std::string> text = decode_entry(entry);
    ASSERT_TRUE(text.has_value());
    for (std::sregex_iterator it(text->begin(), text->end(), reference), end; it != end; ++it) {
      const std::string address = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
      SCOPED_TRACE(key + " names " + address);
      ++references;
      // Keys carry no query or fragment, so "/a.svg?v=1" is looked up as "/a.svg". Without either
      // mark the whole address is used.
      EXPECT_NE(page_assets().find(address.substr(0, address.find_first_of("?#"))), nullptr);
    }
  }
  // Guards against a pattern that matches nothing, which would leave the loop without a single
  // check.
  EXPECT_GT(references, 0);
}

}  // namespace
}  // namespace veloria::assets
