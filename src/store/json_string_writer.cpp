#include "store/json_string_writer.h"

#include "base/utf8_validation.h"

namespace veloria::store {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// `text` is well-formed UTF-8; only its ASCII characters may need escaping.
void append_escaped(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHexDigits[c >> 4]);
          out.push_back(kHexDigits[c & 0x0F]);
        } else {
          out.push_back(ch);
        }
    }
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  while (!s.empty()) {
    const std::size_t valid = base::valid_utf8_prefix(s);
    append_escaped(out, s.substr(0, valid));
    if (valid == s.size()) break;
    // Each byte that ends the valid part is replaced on its own.
    out += kReplacementCharacter;
    s.remove_prefix(valid + 1);
  }
  out.push_back('"');
}

}  // namespace veloria::store
