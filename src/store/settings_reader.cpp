#include "store/settings_format.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace veloria::store {
namespace {

// `text` with every byte outside printable ASCII written as \xHH, so that a reason can go to a
// terminal or the journal whatever the file held.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

// "line L, column C" of the byte at `offset`, both counted from 1.
std::string position_of(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  std::size_t line = 1;
  for (const char c : before) line += c == '\n' ? 1 : 0;
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column = offset - (line_start == std::string_view::npos ? 0 : line_start + 1);
  return "line " + std::to_string(line) + ", column " + std::to_string(column + 1);
}

// The parser's message for an error at `position` (bytes read so far) in `text`, without its
// prefixes and the lexer's "last read" (which may hold more than the token at fault):
// "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while parsing
// object key - unexpected '}'; expected string literal" becomes "line 1, column 9: unexpected
// '}'; expected string literal". A message without a position gets one.
std::string parse_error_text(std::string message, std::string_view text, std::size_t position) {
  if (message.rfind("[json.exception.", 0) == 0) {
    if (const std::size_t end = message.find("] "); end != std::string::npos) {
      message.erase(0, end + 2);
    }
  }
  if (message.rfind("parse error at ", 0) == 0) {
    message.erase(0, 15);
  } else {
    message = position_of(text, position > 0 ? position - 1 : 0) + ": " + message;
  }
  if (const std::size_t syntax = message.find("syntax error "); syntax != std::string::npos) {
    if (const std::size_t dash = message.find("- ", syntax); dash != std::string::npos) {
      message.erase(syntax, dash + 2 - syntax);
    }
  }
  if (const std::size_t read = message.find("; last read: '"); read != std::string::npos) {
    std::size_t end = message.rfind("'; expected ");
    if (end == std::string::npos || end < read + 13) end = message.size() - 1;
    message.erase(read, end + 1 - read);
  }
  return printable(message);
}

const char* kind_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    default:
      return "a number";
  }
}

// Builds the entries while nlohmann's parser reads the text, and stops it at the first thing the
// settings format refuses, noting what that was. Returning false from a handler ends the parse.
class EntriesBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit EntriesBuilder(std::string_view text) : text_(text) {}

  Entries take() { return std::move(root_.get_ref<Json::object_t&>()); }
  bool finished() const { return started_ && open_.empty(); }
  // What stopped the parse; empty when nothing did.
  const std::string& problem() const { return problem_; }

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t& text) override {
    // The parser turns "1e400" into infinity; such a number has no 64-bit value.
    if (!std::isfinite(value)) {
      return refuse("the number " + printable(text) + " is beyond a 64-bit floating-point value");
    }
    return put(value);
  }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t&) override { return refuse("binary data"); }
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
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::json::exception& error) override {
    return refuse(parse_error_text(error.what(), text_, position));
  }

 private:
  bool refuse(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  bool put(Json value) {
    if (open_.empty()) {
      return refuse(std::string("the top level is ") + kind_of(value) + ", not an object");
    }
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
      if (started_) return refuse("more than one object");
      if (!empty.is_object()) return refuse("the top level is an array, not an object");
      started_ = true;
      root_ = std::move(empty);
      open_.push_back(&root_);
      return true;
    }
    if (open_.size() >= static_cast<std::size_t>(kMaxNesting)) {
      return refuse("objects and arrays nested more than " + std::to_string(kMaxNesting) +
                    " levels deep");
    }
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

  const std::string_view text_;
  Json root_;
  std::vector<Json*> open_;
  Json* slot_ = nullptr;
  bool started_ = false;
  std::string problem_;
};

}  // namespace

std::optional<Entries> decode_settings(std::string_view text, std::string* problem) {
  const auto refused = [problem](std::string why) -> std::optional<Entries> {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  if (text.empty()) return refused("the file is empty");
  // nlohmann's parser skips a leading byte-order mark on its own; the settings file must not
  // start with one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return refused("it starts with a byte-order mark");
  // Its lexer also takes a NUL byte for the end of the input and would ignore what follows. JSON
  // text holds no NUL byte anywhere: inside a string it must be escaped.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return refused(position_of(text, nul) + ": a NUL byte");
  }
  EntriesBuilder builder(text);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json,
                             /*strict=*/true, /*ignore_comments=*/false);
  } catch (const nlohmann::json::exception& error) {
    return refused(parse_error_text(error.what(), text, 0));
  }
  if (!parsed || !builder.finished()) {
    return refused(builder.problem().empty() ? "it does not hold one JSON object"
                                             : builder.problem());
  }
  return builder.take();
}

}  // namespace veloria::store
