#include "store/settings_format.h"

#include <cmath>
#include <utility>
#include <vector>

namespace veloria::store {
namespace {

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
