#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace veloria::base {
namespace {

struct Case {
  std::string text;
  std::string bytes;
};

// The answers are GLib's g_base64_decode's, which the command channel used before.
TEST(DecodeBase64, ReadsAsGlibDid) {
  const Case cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"////", "\xff\xff\xff"},
      {"+/+/", "\xfb\xff\xbf"},
      // An incomplete last group is dropped.
      {"QUJ", ""},
      {"QQ", ""},
      {"QUJDRA", "ABC"},
      // Bytes outside the alphabet are skipped: line breaks, spaces, the URL-safe alphabet's.
      {"QU\nJD", "ABC"},
      {"QU JD\r\n", "ABC"},
      {"Q-U_JD", "ABC"},
      // "=" counts in its group and takes a byte off that group's end, wherever it stands.
      {"QQ==QUJD", "AABC"},
      {"QUI=QUJD", "ABABC"},
      {"=QUJD", "\x01\x05\x09"},
      {"Q=UJD", "\x40\x05\x09"},
      {std::string("QUJD====", 8), std::string("ABC\0", 4)},
      // The text ends at its first NUL.
      {std::string("QUJD\0RA==", 9), "ABC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_base64(c.text), c.bytes) << "text: " << c.text;
  }
}

TEST(DecodeBase64, EveryByteValueComesBack) {
  // What btoa writes for the bytes 0 to 255, in order.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[group & 63] : '=';
  }
  EXPECT_EQ(decode_base64(text), bytes);
}

}  // namespace
}  // namespace veloria::base
