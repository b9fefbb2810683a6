// How much of a text is well-formed UTF-8, as GLib's g_utf8_validate_len counts it, which the
// settings writer kept to before, except that a NUL byte is a character like any other here:
// the longest prefix made of whole sequences, none of them an overlong form, a surrogate
// (U+D800 to U+DFFF) or above U+10FFFF. Pure; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace veloria::base {

// The length in bytes of the longest well-formed prefix of `text`.
std::size_t valid_utf8_prefix(std::string_view text);

}  // namespace veloria::base
