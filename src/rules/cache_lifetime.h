// Whether an answer named its own lifetime for caches: a `max-age` in its Cache-Control, or an
// Expires header. An answer without either is kept by the engine for a tenth of its age since its
// Last-Modified, a guess that would show a changed image for minutes or hours; the site's requests
// ask the server again for those (see the shell's site request rules).
#pragma once

#include <string_view>

namespace veloria::rules {

// `cache_control` is the Cache-Control header's value (its lines joined with commas; empty when
// absent). `s-maxage` is for shared caches and does not count.
bool names_its_own_lifetime(std::string_view cache_control, bool has_expires);

}  // namespace veloria::rules
