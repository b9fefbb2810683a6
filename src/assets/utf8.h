// Reading bytes as UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace veloria::assets {

// `bytes` read as UTF-8 with every invalid sequence replaced by U+FFFD, encoded as UTF-8 again.
// Each maximal prefix of a valid sequence that cannot be completed becomes one U+FFFD, and so
// does every other byte that cannot start a sequence (overlong forms, surrogates and code points
// above U+10FFFF are invalid). Valid input comes back unchanged. Pure; any thread.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace veloria::assets
