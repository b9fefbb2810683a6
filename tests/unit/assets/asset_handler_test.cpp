// The request handler over hand-built tables: the page's own edge cases, fallbacks, damaged
// values, failure texts and headers.
#include "assets/asset_handler.h"

#include "test_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace veloria::assets {

// Shows headers readably in failure messages.
void PrintTo(const AssetHeader& header, std::ostream* out) {
  *out << header.name << ": " << header.value;
}

namespace {

using testing::kBoldFontKey;
using testing::kIconKey;
using testing::kIndexKey;
using testing::kLogoKey;
using testing::kPictureKey;
using testing::kRegularFontKey;
using testing::kScriptKey;
using testing::kStyleKey;
using testing::page_files;
using testing::TestTable;

// A std::string, so that a path can be appended with +. It has no trailing slash, so each path
// brings its own.
const std::string kOrigin(kOwnOrigin);

// Headers are compared as a vector, so their order matters and an extra header fails. A success
// names the origin first and the content type second; the failure list below has them the other
// way round.
std::vector<AssetHeader> success_headers(const std::string& content_type) {
  return {{"Access-Control-Allow-Origin", "veloria://localhost"}, {"Content-Type", content_type}};
}

const std::vector<AssetHeader> kFailureHeaders = {
    {"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "veloria://localhost"}};

// A table with the page files under their real keys.
void fill_with_page(TestTable& table) {
  // Each add compresses the file and rebuilds the table, so the table is complete after every step
  // and a test may go on adding or replacing files.
  for (const auto& [key, content] : page_files()) table.add(key, content);
}

struct PageCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  std::string address;
  std::string_view served_key;  // the file whose bytes form the body
  const char* content_type;
};

// Without this, a failing case would be printed as the raw bytes of the struct. It stands in the
// namespace of PageCase because the test library finds it by the type of its argument.
void PrintTo(const PageCase& c, std::ostream* out) {
  *out << c.address;
}

class PageEdgeCase : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageEdgeCase, AnswersWithTheFileAndExactlyTwoHeaders) {
  TestTable table;
  fill_with_page(table);
  const PageCase& c = GetParam();

  const AssetResponse response = handle_asset_request(table.table(), c.address);

  EXPECT_EQ(response.status, 200);
  // The map is keyed by std::string and at() takes nothing else, hence the conversion from the
  // view. A key that is no page file throws and fails the case.
  EXPECT_EQ(response.body, page_files().at(std::string(c.served_key)));
  EXPECT_EQ(response.headers, success_headers(c.content_type));
  EXPECT_TRUE(response.header("Content-Security-Policy").empty());
}

// Most rows turn on how the key is formed. "/assets%2Findex-mB5i2Nm0.js" is decoded first and
// finds the script, while ".." stays in the key and finds nothing. "///assets/..." loses one
// slash, and the remaining "//assets/..." reads as a network share whose key keeps both slashes.
// "/C:/assets/..." gives a key that starts with the drive letter. A miss gets the entry page with
// status 200, and its markup makes the type text/html even for "missing.js". The icon begins with
// a comment that would pass for markup, so its row shows that ".svg" is not sniffed.
INSTANTIATE_TEST_SUITE_P(
    Page, PageEdgeCase,
    ::testing::Values(
        PageCase{"Root", kOrigin + "/", kIndexKey, "text/html"},
        PageCase{"EntryPageByName", kOrigin + "/index.html", kIndexKey, "text/html"},
        PageCase{"OriginWithoutPath", kOrigin, kIndexKey, "text/html"},
        PageCase{"QueryAndFragmentIgnored", kOrigin + "/assets/index-mB5i2Nm0.js?v=2#top",
                 kScriptKey, "text/javascript"},
        PageCase{"FragmentBeforeQueryMark", kOrigin + "/assets/index-mB5i2Nm0.js#top?v=2",
                 kScriptKey, "text/javascript"},
        PageCase{"FolderWithTrailingSlashGivesEntryPage", kOrigin + "/assets/", kIndexKey,
                 "text/html"},
        PageCase{"UnknownRouteGivesEntryPage", kOrigin + "/settings", kIndexKey, "text/html"},
        PageCase{"MissingScriptSniffedAsMarkup", kOrigin + "/assets/missing.js", kIndexKey,
                 "text/html"},
        PageCase{"CapitalisedScriptPathMisses", kOrigin + "/ASSETS/INDEX-MB5I2NM0.JS", kIndexKey,
                 "text/html"},
        PageCase{"OneLetterOfHashInOtherCaseMisses", kOrigin + "/assets/index-mb5i2Nm0.js",
                 kIndexKey, "text/html"},
        PageCase{"EncodedSlashDecodedBeforeKey", kOrigin + "/assets%2Findex-mB5i2Nm0.js",
                 kScriptKey, "text/javascript"},
        PageCase{"EncodedSlashLowerCase", kOrigin + "/assets%2findex-mB5i2Nm0.js", kScriptKey,
                 "text/javascript"},
        PageCase{"EncodedBackslash", kOrigin + "/assets%5Cindex-mB5i2Nm0.js", kScriptKey,
                 "text/javascript"},
        PageCase{"Backslash", kOrigin + "/assets\\index-mB5i2Nm0.js", kScriptKey,
                 "text/javascript"},
        PageCase{"RunsOfSeparatorsAndDots", kOrigin + "/./assets//.\\\\index-mB5i2Nm0.js",
                 kScriptKey, "text/javascript"},
        PageCase{"TrailingSlashAfterFile", kOrigin + "/assets/index-mB5i2Nm0.js/", kScriptKey,
                 "text/javascript"},
        PageCase{"DotDotNotResolved", kOrigin + "/assets/../assets/index-mB5i2Nm0.js", kIndexKey,
                 "text/html"},
        PageCase{"StyleSheetByExtension", kOrigin + "/assets/index-CLYFsDJU.css", kStyleKey,
                 "text/css"},
        PageCase{"IconByExtensionNotSniffed", kOrigin + "/quorvel.svg", kIconKey, "image/svg+xml"},
        PageCase{"UnreferencedPicture", kOrigin + "/zelmor.svg", kPictureKey, "image/svg+xml"},
        PageCase{"LogoBySignature", kOrigin + "/assets/logo-BVp4h1o-.png", kLogoKey, "image/png"},
        PageCase{"RegularFontBySignature", kOrigin + "/assets/Ubuntu-Regular-D14tH6yt.ttf",
                 kRegularFontKey, "application/font-sfnt"},
        PageCase{"BoldFontBySignature", kOrigin + "/assets/Ubuntu-Bold-BGoo8i9Y.ttf", kBoldFontKey,
                 "application/font-sfnt"},
        PageCase{"EntryPageWithoutExtension", kOrigin + "/index", kIndexKey, "text/html"},
        PageCase{"OtherOriginGivesEntryPage", "https://example.com/assets/index-mB5i2Nm0.js",
                 kIndexKey, "text/html"},
        PageCase{"LongerHostIsAnotherOrigin", kOrigin + ".example/assets/index-mB5i2Nm0.js",
                 kIndexKey, "text/html"},
        PageCase{"PortIsAnotherOrigin", kOrigin + ":8080/assets/index-mB5i2Nm0.js", kIndexKey,
                 "text/html"},
        PageCase{"NetworkSharePrefixNamesNoFile", kOrigin + "///assets/index-mB5i2Nm0.js",
                 kIndexKey, "text/html"},
        PageCase{"DrivePrefixNamesNoFile", kOrigin + "/C:/assets/index-mB5i2Nm0.js", kIndexKey,
                 "text/html"}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// The four lookups in order, and the content type taken from the requested path rather than
// from the key that answered.
TEST(AssetHandler, TriesThePathThenHtmlThenFolderIndexThenEntryPage) {
  // The keys make each lookup the first to succeed for some path. "/guide" exists both bare and
  // with ".html", and the bare key wins; "/about" exists only with ".html", "/docs" only as a
  // folder index, and "/nowhere" not at all. "/data.json" is answered by "/data.json.html", whose
  // body shows no signature, so the ".json" of the request decides the type.
  TestTable table{{"/index.html", "<p>entry</p>"},      {"/guide", "guide itself"},
                  {"/guide.html", "<p>guide page</p>"}, {"/about.html", "<p>about</p>"},
                  {"/docs/index.html", "<p>docs</p>"},  {"/data.json.html", "{\"a\": 1}"}};
  struct Case {
    std::string path;
    std::string body;
    std::string content_type;
  } cases[] = {
      {"/guide", "guide itself", "text/html"},  // no extension: the default type
      {"/about", "<p>about</p>", "text/html"},   {"/docs", "<p>docs</p>", "text/html"},
      {"/docs/", "<p>docs</p>", "text/html"},    {"/data.json", "{\"a\": 1}", "application/json"},
      {"/nowhere", "<p>entry</p>", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const AssetResponse response = handle_asset_request(table.table(), kOrigin + c.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.header("Content-Type"), c.content_type);
  }
}

// Values that are no complete brotli stream, each as the entry page's value.
struct Damage {
  const char* name;
  // Put into the table as it stands through add_stored, because add would compress it into a valid
  // stream.
  std::string stored;
};

// The streams are cut from the compressed entry page, so they begin correctly and fail only at
// their end. The last one is complete but followed by one byte more: a value counts as whole only
// if the stream ends exactly where the stored bytes do.
std::vector<Damage> damages() {
  const std::string good = testing::brotli(page_files().at(std::string(kIndexKey)));
  return {
      {"Garbage", "this is not brotli at all"},
      {"Truncated", good.substr(0, good.size() / 2)},
      {"LastByteMissing", good.substr(0, good.size() - 1)},
      {"Empty", ""},
      {"BytesAfterTheStream", good + "x"},
  };
}

TEST(AssetHandler, DamagedEntryPageGivesTheFailureResponse) {
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.name);
    TestTable table;
    fill_with_page(table);
    // Replaces the good value under the same key, so it has to follow fill_with_page, which would
    // otherwise put the good page back.
    table.add_stored(std::string(kIndexKey), damage.stored);

    // The first element spells out its type so that the braced ones after it can be converted to
    // it. "/" is reported as "index.html" because an empty path stands for the entry page, and
    // "/settings/" loses its slashes.
    for (const auto& [path, text] : {std::pair<std::string, std::string>{"/", "index.html"},
                                     {"/index.html", "index.html"},
                                     {"/settings/", "settings"}}) {
      SCOPED_TRACE(path);
      const AssetResponse response = handle_asset_request(table.table(), kOrigin + path);
      // The entry page is the last lookup, so once it cannot be decoded nothing is left to answer
      // with. That holds for "/settings/" as well, which has no file of its own.
      EXPECT_EQ(response.status, 500);
      EXPECT_EQ(response.headers, kFailureHeaders);
      EXPECT_EQ(response.body, "asset not found: " + text);
    }
    // The other files are untouched by the entry page's damage.
    EXPECT_EQ(handle_asset_request(table.table(), kOrigin + "/zelmor.svg").status, 200);
  }
}

// A value that cannot be decoded counts as a miss, not as an error, as long as a later lookup
// succeeds.
TEST(AssetHandler, DamagedFileFallsThroughToTheNextLookup) {
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.name);
    TestTable table;
    fill_with_page(table);
    table.add_stored(std::string(kScriptKey), damage.stored);
    table.add_stored("/guide", damage.stored);
    table.add("/guide.html", "<p>guide page</p>");

    // The script has neither an ".html" twin nor a folder index, so the entry page answers. Some
    // damaged values are made from the entry page's own stream, and a decoder that accepted them
    // could give the same body here. The "/guide" request below tells the two apart, since its
    // next lookup holds different text.
    const AssetResponse script =
        handle_asset_request(table.table(), kOrigin + "/assets/index-mB5i2Nm0.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.body, page_files().at(std::string(kIndexKey)));
    // The markup that answered decides the type, not the ".js" of the request, so the browser is
    // not told that a page is a script.
    EXPECT_EQ(script.header("Content-Type"), "text/html");

    const AssetResponse guide = handle_asset_request(table.table(), kOrigin + "/guide");
    EXPECT_EQ(guide.body, "<p>guide page</p>");
  }
}

// The requested path as it appears in the failure text: percent-decoded, read as UTF-8.
TEST(AssetHandler, FailureTextNamesTheRequestedPath) {
  // Without any file every lookup misses, so each address ends in the failure text, which shows
  // the requested path before it is turned into a key.
  const TestTable empty;
  // The query is cut off before decoding, so "/a%3Fb?c" becomes "a?b". One slash goes from each
  // end: "//x/" gives "/x" and "//" gives nothing. Broken escapes stay as written. The cut-off
  // sequence E2 82 becomes one replacement character, and a lone C3 is replaced without swallowing
  // the "(" after it. An address of another origin has an empty path and so reads as "index.html".
  struct Case {
    std::string address;
    // One literal below is split before "ab", because a hex escape takes in every hex digit that
    // follows and would swallow both letters.
    std::string text;
  } cases[] = {
      {kOrigin + "/", "index.html"},
      {kOrigin + "/%zz", "%zz"},
      {kOrigin + "/a%2", "a%2"},
      {kOrigin + "/%", "%"},
      {kOrigin + "/%41%62c", "Abc"},
      {kOrigin + "/caf%C3%A9", "caf\xC3\xA9"},
      {kOrigin + "/%FFab",
       "\xEF\xBF\xBD"
       "ab"},
      {kOrigin + "/%E2%82", "\xEF\xBF\xBD"},
      {kOrigin + "/raw\xC3(", "raw\xEF\xBF\xBD("},
      {kOrigin + "//x/", "/x"},
      {kOrigin + "//", ""},
      {kOrigin + "/a/../index.html", "a/../index.html"},
      {kOrigin + "/a%3Fb?c", "a?b"},
      {"file:///etc/passwd", "index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const AssetResponse response = handle_asset_request(empty.table(), c.address);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.headers, kFailureHeaders);
    EXPECT_EQ(response.body, "asset not found: " + c.text);
  }
}

TEST(AssetHandler, KeyIsFormedFromTheDecodedText) {
  // The first key holds the replacement character itself. "%FF" is no valid UTF-8 and turns into
  // that character before the lookup, so it finds this file; a key made from the raw byte would
  // miss.
  TestTable table{{"/\xEF\xBF\xBD.txt", "replacement"}, {"/caf\xC3\xA9.txt", "accent"}};
  EXPECT_EQ(handle_asset_request(table.table(), kOrigin + "/%FF.txt").body, "replacement");
  EXPECT_EQ(handle_asset_request(table.table(), kOrigin + "/caf%C3%A9.txt").body, "accent");
  EXPECT_EQ(handle_asset_request(table.table(), kOrigin + "/caf%c3%a9.txt").body, "accent");
  EXPECT_EQ(handle_asset_request(table.table(), kOrigin + "/caf%C3%A9.txt").header("Content-Type"),
            "text/plain");
}

// Pages are passed through UTF-8; every other file is served byte for byte.
TEST(AssetHandler, OnlyPagesAreReadAsText) {
  // FF can never occur in UTF-8, and C3 needs a continuation byte but is followed by "<". Each
  // becomes one replacement character when the bytes are read as text.
  const std::string invalid = "<p>\xFF\xC3</p>";
  TestTable table{{"/index.html", "<p>entry</p>"},
                  {"/broken.html", invalid},
                  {"/broken.bin", invalid},
                  {"/accent.html", "<p>caf\xC3\xA9</p>"}};
  EXPECT_EQ(handle_asset_request(table.table(), kOrigin + "/broken.html").body,
            "<p>\xEF\xBF\xBD\xEF\xBF\xBD</p>");
  // The request has no extension and reaches the file through the ".html" lookup, yet the text is
  // repaired in the same way as for the full name.
  EXPECT_EQ(handle_asset_request(table.table(), kOrigin + "/broken").body,
            "<p>\xEF\xBF\xBD\xEF\xBF\xBD</p>");
  // The same bytes under another ending come back unchanged, so it is not the look of the body
  // that makes a file a page.
  EXPECT_EQ(handle_asset_request(table.table(), kOrigin + "/broken.bin").body, invalid);
  EXPECT_EQ(handle_asset_request(table.table(), kOrigin + "/accent.html").body,
            "<p>caf\xC3\xA9</p>");
}

}  // namespace
}  // namespace veloria::assets
