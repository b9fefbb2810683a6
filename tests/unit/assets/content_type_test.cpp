// Content types from the requested path and the body's leading bytes.
#include "assets/content_type.h"

#include "test_table.h"

#include <gtest/gtest.h>

#include <string>

namespace veloria::assets {
namespace {

using testing::byte_string;

const std::string kPng = byte_string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR");
const std::string kTrueType = byte_string("\0\1\0\0\0\x12\x01\0");

TEST(ContentType, SignatureFirstThenExtension) {
  struct Case {
    std::string path;
    std::string body;
    std::string type;
  } cases[] = {
      // Extensions, with bodies that show nothing.
      {"a.css", "body{}", "text/css"},
      {"a.less", "", "text/css"},
      {"a.csv", "a,b", "text/csv"},
      {"a.html", "plain words", "text/html"},
      {"a.js", "let a;", "text/javascript"},
      {"a.mjs", "", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.txt", "", "text/plain"},
      {"a.svg", "", "image/svg+xml"},
      {"a.png", "", "text/html"},  // not in the extension list: only its signature makes it png
      {"a.JS", "", "text/html"},   // extensions are compared exactly
      {"settings", "", "text/html"},
      {"a.b/c", "", "text/html"},  // the text after the last "."
      {"a.", "", "text/html"},
      // Signatures win over the extension.
      {"logo.png", kPng, "image/png"},
      {"logo.txt", kPng, "image/png"},
      {"font.ttf", kTrueType, "application/font-sfnt"},
      {"font.otf", byte_string("OTTO\0\x0A\0\x80"), "application/font-sfnt"},
      {"font.woff2", "wOF2", "font/woff2"},
      {"missing.js", "<!DOCTYPE html>\n<html>", "text/html"},
      {"missing.js", "<!doctype html>", "text/html"},
      {"data.json", " \t\r\n\f<div id=\"app\">", "text/html"},
      {"data.json", "<A href=\"x\">", "text/html"},
      {"data.json", "<b>", "text/html"},
      {"data.json", "<!-- note -->", "text/html"},
      {"data.json", "<hTmL>", "text/html"},
      // An opening needs a space or ">" after it.
      {"data.json", "<!--note-->", "application/json"},
      {"data.json", "<br/>", "application/json"},
      {"data.json", "<p", "application/json"},
      {"data.json", "<html\n", "application/json"},
      {"data.json", "<svg>", "application/json"},
      {"data.json", "\v<p>", "application/json"},  // vertical tab is no leading white space
      // A body only recognised as text leaves the choice to the extension.
      {"a.css",
       "\xEF\xBB\xBF"
       "body{}",
       "text/css"},
      {"a.json", "\xFF\xFE{", "application/json"},
      // A path ending ".svg" is never sniffed.
      {"quorvel.svg", "<!-- icon --><svg>", "image/svg+xml"},
      {"zelmor.svg", kPng, "image/svg+xml"},
      {"a.svgz", "<p>", "text/html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_content_type(c.path, c.body), c.type) << c.path << " / " << c.body;
  }
}

}  // namespace
}  // namespace veloria::assets
