// Reading base64 as the page's btoa writes it (the standard alphabet, padded), and as GLib's
// g_base64_decode reads it, which the command channel kept to before: the text ends at its first
// NUL; every byte outside the alphabet and "=" is skipped (line breaks, spaces); each group of
// four gives three bytes, less one for each "=" among its last two; an incomplete last group is
// dropped. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace veloria::base {

std::string decode_base64(std::string_view text);

}  // namespace veloria::base
