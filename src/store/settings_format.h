// The settings file's format: one JSON object, written indented, read strictly.
//
// Writing: "{", then each member on its own line indented by two spaces per level, `"key": value`,
// members separated by ",\n", a line feed and the enclosing indentation before the closing
// bracket, nothing after it. Empty objects and arrays are "{}" and "[]". Line feeds only.
// Strings are raw UTF-8 except for the escapes \" \\ \b \t \n \f \r and \u00xx (lower-case hex)
// for the other characters below 0x20; "/" and non-ASCII characters stay as they are.
// Integers are plain decimal; floating-point values use the shortest digits that read back to
// the same value, laid out as JavaScript prints numbers ("0.1", "1e+300", "1.5e-7"), with ".0"
// after a whole value written without an exponent ("300000.0") so that it reads back as a
// floating-point value and not as an integer.
//
// Reading: exactly one JSON object, with space, tab, line feed and carriage return allowed around
// tokens; a repeated key keeps its last value; at most kMaxNesting levels of objects and arrays,
// the top-level object counting as one. Anything else is unreadable: another top-level value,
// text after the object, a byte-order mark, comments, trailing commas, invalid UTF-8 (in strings
// too, including overlong forms and encoded surrogates), lone surrogate escapes, numbers too large
// for a 64-bit floating-point value, deeper nesting.
//
// Numbers read as integers when their text has no fraction and no exponent and the value fits in
// a signed or unsigned 64-bit integer, otherwise as 64-bit floating point.
//
// All functions are pure and may be called from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace veloria::store {

using Json = nlohmann::json;

// A store's entries: key to value. Keys compare exactly; the iteration order (by key) is what the
// file shows, and it is the same for every save of an unchanged map.
using Entries = Json::object_t;

// The deepest nesting of objects and arrays the reader accepts, the top-level object included.
inline constexpr int kMaxNesting = 127;

// The settings file's bytes for `entries`. Returns std::nullopt when a value nests deeper than
// the reader accepts (more than kMaxNesting - 1 levels inside the top-level object): such a file
// could never be read back.
std::optional<std::string> encode_settings(const Entries& entries);

// Any JSON value in the same layout, starting at indentation level zero. Returns std::nullopt when
// the value nests more than kMaxNesting levels deep.
//
// Values that JSON text cannot produce are written as null: non-finite floating-point values,
// binary values and discarded values. Bytes of a string that are not valid UTF-8 are each
// written as U+FFFD, so that the output always reads back.
std::optional<std::string> encode_json(const Json& value);

// The entries of a settings file, or std::nullopt when `text` is not readable as described above;
// `problem`, when given, then receives what was refused first, in printable ASCII and mostly in the
// parser's words ("line 3, column 1: unexpected '}'; expected string literal").
std::optional<Entries> decode_settings(std::string_view text, std::string* problem = nullptr);

// True when `value` holds objects or arrays nested more than `levels` deep (a scalar has depth 0,
// an empty array or object depth 1). Stops descending at the limit, so it is safe on any value.
bool nesting_exceeds(const Json& value, int levels);

}  // namespace veloria::store
