#include "assets/utf8.h"

namespace veloria::assets {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the sequence that `lead` starts and the allowed range of its second byte; a
// length of 0 means the byte cannot start a sequence.
struct LeadByte {
  int length;
  unsigned char second_min;
  unsigned char second_max;
};

LeadByte classify(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
  if (lead == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};  // no overlong forms
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const LeadByte kind = classify(lead);
    if (kind.length == 1) {
      out.push_back(bytes[i]);
      ++i;
      continue;
    }
    if (kind.length == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    // Count the continuation bytes that fit; stop at the first that does not.
    int valid = 1;
    while (valid < kind.length && i + valid < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i + valid]);
      const unsigned char min = valid == 1 ? kind.second_min : 0x80;
      const unsigned char max = valid == 1 ? kind.second_max : 0xBF;
      if (byte < min || byte > max) break;
      ++valid;
    }
    if (valid == kind.length) {
      out.append(bytes.substr(i, valid));
    } else {
      out.append(kReplacement);
    }
    i += valid;
  }
  return out;
}

}  // namespace veloria::assets
