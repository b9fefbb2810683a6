// Strings in the settings file's JSON text.
#pragma once

#include <string>
#include <string_view>

namespace veloria::store {

// Appends `s` as a JSON string: raw UTF-8 except for the escapes \" \\ \b \t \n \f \r and \u00xx
// (lower-case hex) for the other characters below 0x20; "/" stays as it is. Each byte that is not
// part of a well-formed UTF-8 sequence (stray continuation byte, overlong form, encoded surrogate,
// value above U+10FFFF, cut-off sequence) is written as U+FFFD, so the text always reads back.
void append_json_string(std::string& out, std::string_view s);

}  // namespace veloria::store
