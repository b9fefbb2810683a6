// From an address to the requested path and from a path to its table key.
#include "assets/request_path.h"

#include <gtest/gtest.h>

#include <string>

namespace veloria::assets {
namespace {

TEST(RequestPath, PathOfAddress) {
  struct Case {
    std::string address;
    std::string path;
  } cases[] = {
      {"veloria://localhost/", "/"},
      {"veloria://localhost", ""},
      {"veloria://localhost/a/b.js?x=1/2#f", "/a/b.js"},
      {"veloria://localhost/a#f?x", "/a"},
      {"veloria://localhost?x", ""},
      {"veloria://localhost//a", "//a"},
      {"veloria://localhost.evil/a", ""},
      {"veloria://localhost:1/a", ""},
      {"VELORIA://LOCALHOST/a", ""},
      {"http://localhost/a", ""},
      {"/a", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_of_address(c.address), c.path) << c.address;
  }
}

TEST(RequestPath, PercentDecodeKeepsEveryPercentThatIsNoEscape) {
  struct Case {
    std::string path;
    std::string bytes;
  } cases[] = {
      {"/a%20b", "/a b"},
      {"%2F%2f", "//"},
      {"%zz", "%zz"},
      {"%z1%1z", "%z1%1z"},
      {"%", "%"},
      {"%4", "%4"},
      {"%%41", "%A"},
      {"%2541", "%41"},  // decoded once only
      {"%00", std::string(1, '\0')},
      {"%FF%fe", "\xFF\xFE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(percent_decode(c.path), c.bytes) << c.path;
  }
}

TEST(RequestPath, RequestedPath) {
  struct Case {
    std::string path;
    std::string requested;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"//", ""},  // emptied only after the test for an empty path
      {"///", "/"},
      {"/a/", "a"},
      {"/a//", "a/"},  // only one trailing "/" goes
      {"/%2F", "/"},   // an encoded "/" is no trailing "/"
      {"/a%2F", "a/"},
      {"a", "a"},
      {"/%FF", "\xEF\xBF\xBD"},
      {"/%C3%A9", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(requested_path(c.path), c.requested) << c.path;
  }
}

TEST(RequestPath, TableKeyReadsAWindowsPath) {
  struct Case {
    std::string path;
    std::string key;
  } cases[] = {
      {"index.html", "/index.html"},
      {"assets/index-mB5i2Nm0.js", "/assets/index-mB5i2Nm0.js"},
      {"assets\\index-mB5i2Nm0.js", "/assets/index-mB5i2Nm0.js"},
      {"/assets/index-mB5i2Nm0.js", "/assets/index-mB5i2Nm0.js"},
      {"\\assets/index-mB5i2Nm0.js", "/assets/index-mB5i2Nm0.js"},
      {"a/../index.html", "/a/../index.html"},
      {"../index.html", "/../index.html"},
      {"a/..", "/a/.."},
      {"./index.html", "/index.html"},
      {"a/./b/.", "/a/b"},
      {"a//b\\\\c/\\/d", "/a/b/c/d"},
      {"a/", "/a"},
      {"a\\\\", "/a"},
      {".", "/"},
      {"", "/"},
      {"/", "/"},
      {"\\", "/"},
      {".../a", "/.../a"},  // only "." and ".." are special
      {"a.html/", "/a.html"},
      // Drive and device prefixes are written as they stand; none begins with a single "/".
      {"C:/assets/x.js", "C:/assets/x.js"},
      {"c:\\x", "c:/x"},
      {"C:x", "C:x"},
      {"C:", "C:"},
      {"C:/", "C:"},
      {"1:/x", "/1:/x"},  // not a drive letter
      {"//server/share/x", "//server/share/x"},
      {"\\\\server\\share\\..\\x", "\\\\server\\share/../x"},
      {"//server", "//server"},
      {"\\\\.\\COM1\\x", "\\\\.\\COM1/x"},
      {"\\\\?\\C:\\x", "\\\\?\\C:/x"},
      {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share/x"},
      {"\\\\?\\pipe/x", "\\\\?\\pipe/x"},  // "/" does not end a verbatim prefix's part
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table_key(c.path), c.key) << c.path;
  }
}

}  // namespace
}  // namespace veloria::assets
