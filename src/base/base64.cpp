/*
 * Decodes base64 through a 256-entry rank table built at compile time, shifting six bits per
 * character into a group and writing bytes out at every fourth one.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

namespace veloria::base {
namespace {

constexpr std::uint8_t kSkipped = 0xFF;

constexpr std::array<std::uint8_t, 256> rank_table() {
  std::array<std::uint8_t, 256> rank{};
  for (auto& r : rank) r = kSkipped;
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t i = 0; i < 64; ++i) rank[static_cast<unsigned char>(kAlphabet[i])] = i;
  rank['='] = 0;  // counts in its group, and takes a byte off that group's end
  return rank;
}

constexpr std::array<std::uint8_t, 256> kRank = rank_table();

}  // namespace

std::string decode_base64(std::string_view text) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int count = 0;
  // The last two characters of the alphabet or "=" seen, the latest first.
  char last[2] = {0, 0};
  for (const char ch : text) {
    const std::uint8_t rank = kRank[static_cast<unsigned char>(ch)];
    // A skipped byte changes neither the count nor `last`, so a line break between two "=" does
    // not hide the padding.
    if (rank == kSkipped) continue;
    last[1] = last[0];
    last[0] = ch;
    group = (group << 6) | rank;
    if (++count < 4) continue;
    // "TWE=" has the ranks 19, 22, 4 and 0, which make 0x4D6100: 0x4D and 0x61 are written, and
    // the final "=" holds back the third byte.
    bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
    if (last[1] != '=') bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (last[0] != '=') bytes.push_back(static_cast<char>(group & 0xFF));
    count = 0;
    group = 0;
  }
  return bytes;
}

}  // namespace veloria::base
