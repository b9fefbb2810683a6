#include "store/settings_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace veloria::store {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Length of the well-formed UTF-8 sequence that starts at `i`, or 0 when the bytes there are not
// one (stray continuation byte, overlong form, encoded surrogate, value above U+10FFFF, cut off).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    low = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3;
    high = 0x9F;
  } else if (lead == 0xF0) {
    length = 4;
    low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4;
    high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - i < length) return 0;
  const auto second = static_cast<unsigned char>(s[i + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

void write_string(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence_length(s, i);
      if (length == 0) {
        out += kReplacementCharacter;
        ++i;
      } else {
        out.append(s, i, length);
        i += length;
      }
      continue;
    }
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
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

// The shortest digits that read back to `value`, laid out the way JavaScript's Number to String
// conversion does, plus ".0" for a whole number written without an exponent.
void write_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Scientific form with the fewest digits that round-trip: "-d.ddde+XX".
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)error;  // 64 bytes hold every double in this form
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));

  std::size_t pos = 0;
  if (text[pos] == '-') {
    out.push_back('-');
    ++pos;
  }
  std::string digits;
  for (; text[pos] != 'e'; ++pos) {
    if (text[pos] != '.') digits.push_back(text[pos]);
  }
  int exponent = 0;
  std::from_chars(text.data() + pos + (text[pos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);

  // value = 0.DIGITS * 10^point
  const int count = static_cast<int>(digits.size());
  const int point = exponent + 1;
  if (count <= point && point <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
    out += ".0";
  } else if (0 < point && point <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  } else if (-6 < point && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (count > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('e');
    out.push_back(point - 1 < 0 ? '-' : '+');
    out += std::to_string(std::abs(point - 1));
  }
}

void write_indent(std::string& out, int level) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(level) * 2, ' ');
}

// Recursion depth is bounded by the nesting check the public functions make first.
void write_value(std::string& out, const Json& value, int level) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      write_double(out, value.get<double>());
      return;
    case Json::value_t::string:
      write_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::object: {
      const auto& members = value.get_ref<const Json::object_t&>();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : members) {
        if (!first) out.push_back(',');
        first = false;
        write_indent(out, level + 1);
        write_string(out, key);
        out += ": ";
        write_value(out, member, level + 1);
      }
      write_indent(out, level);
      out.push_back('}');
      return;
    }
    case Json::value_t::array: {
      const auto& items = value.get_ref<const Json::array_t&>();
      if (items.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : items) {
        if (!first) out.push_back(',');
        first = false;
        write_indent(out, level + 1);
        write_value(out, item, level + 1);
      }
      write_indent(out, level);
      out.push_back(']');
      return;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      out += "null";
      return;
  }
}

// Builds the entries while nlohmann's parser reads the text, and stops it at the first thing the
// settings format refuses. Returning false from a handler ends the parse.
class EntriesBuilder final : public nlohmann::json_sax<Json> {
 public:
  Entries take() { return std::move(root_.get_ref<Json::object_t&>()); }
  bool finished() const { return started_ && open_.empty(); }

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override {
    // The parser turns "1e400" into infinity; such a number has no 64-bit value.
    return std::isfinite(value) && put(value);
  }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& key) override {
    // operator[] finds an earlier occurrence of the key; its value is then replaced, so the last
    // occurrence wins.
    slot_ = &open_.back()->get_ref<Json::object_t&>()[std::move(key)];
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
    return false;
  }

 private:
  bool put(Json value) {
    if (open_.empty()) return false;  // a top-level value that is not an object
    Json& parent = *open_.back();
    if (parent.is_object()) {
      *slot_ = std::move(value);
    } else {
      parent.get_ref<Json::array_t&>().push_back(std::move(value));
    }
    return true;
  }

  // Pointers on the stack stay valid: a container only grows while it is the innermost open one,
  // and its open ancestors are not touched meanwhile.
  bool open(Json empty) {
    if (open_.empty()) {
      if (started_ || !empty.is_object()) return false;
      started_ = true;
      root_ = std::move(empty);
      open_.push_back(&root_);
      return true;
    }
    if (open_.size() >= static_cast<std::size_t>(kMaxNesting)) return false;
    Json& parent = *open_.back();
    Json* child = nullptr;
    if (parent.is_object()) {
      *slot_ = std::move(empty);
      child = slot_;
    } else {
      auto& items = parent.get_ref<Json::array_t&>();
      items.push_back(std::move(empty));
      child = &items.back();
    }
    open_.push_back(child);
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Json*> open_;
  Json* slot_ = nullptr;
  bool started_ = false;
};

}  // namespace

bool nesting_exceeds(const Json& value, int levels) {
  if (!value.is_structured()) return false;
  if (levels <= 0) return true;
  if (value.is_object()) {
    for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
      if (nesting_exceeds(member, levels - 1)) return true;
    }
  } else {
    for (const auto& item : value.get_ref<const Json::array_t&>()) {
      if (nesting_exceeds(item, levels - 1)) return true;
    }
  }
  return false;
}

std::optional<std::string> encode_json(const Json& value) {
  if (nesting_exceeds(value, kMaxNesting)) return std::nullopt;
  std::string out;
  write_value(out, value, 0);
  return out;
}

std::optional<std::string> encode_settings(const Entries& entries) {
  std::string out;
  if (entries.empty()) {
    out = "{}";
    return out;
  }
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (nesting_exceeds(value, kMaxNesting - 1)) return std::nullopt;
    if (!first) out.push_back(',');
    first = false;
    write_indent(out, 1);
    write_string(out, key);
    out += ": ";
    write_value(out, value, 1);
  }
  write_indent(out, 0);
  out.push_back('}');
  return out;
}

std::optional<Entries> decode_settings(std::string_view text) {
  // nlohmann's parser skips a leading byte-order mark on its own; the settings file must not
  // start with one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  // Its lexer also takes a NUL byte for the end of the input and would ignore what follows. JSON
  // text holds no NUL byte anywhere: inside a string it must be escaped.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  EntriesBuilder builder;
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json,
                             /*strict=*/true, /*ignore_comments=*/false);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (!parsed || !builder.finished()) return std::nullopt;
  return builder.take();
}

}  // namespace veloria::store
