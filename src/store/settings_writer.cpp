/*
 * Serialises JSON values as indented text by appending to a single string. Nesting beyond the
 * limit is ruled out before a value is written, because the recursive writer does no depth check
 * itself. The recursion hands doubles and strings, object keys included, to helper functions and
 * raises the indentation level by one per container.
 */
#include "store/settings_format.h"

#include "store/json_number_writer.h"
#include "store/json_string_writer.h"

#include <cstdint>
#include <string>

namespace veloria::store {
namespace {

// The line feed comes before the spaces, so callers write the comma first and the finished text
// ends without a line feed. Level 2 gives a line feed and four spaces.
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
    // Unsigned values keep their own case: 18446744073709551615 read as a signed 64-bit integer
    // would come out as -1.
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      append_json_double(out, value.get<double>());
      return;
    case Json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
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
        append_json_string(out, key);
        out += ": ";
        write_value(out, member, level + 1);
      }
      // Back at the container's own level: an object at level 1 indents its members by four spaces
      // and its closing bracket by two.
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

}  // namespace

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
    // The top-level object uses up one of the 127 levels, so a value may have 126. Returning here
    // discards the text already built.
    if (nesting_exceeds(value, kMaxNesting - 1)) return std::nullopt;
    if (!first) out.push_back(',');
    first = false;
    write_indent(out, 1);
    append_json_string(out, key);
    out += ": ";
    write_value(out, value, 1);
  }
  write_indent(out, 0);
  out.push_back('}');
  return out;
}

}  // namespace veloria::store
