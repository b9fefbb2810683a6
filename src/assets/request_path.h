// From a request's address to the table keys that may answer it.
#pragma once

#include <string>
#include <string_view>

namespace veloria::assets {

// The path of a request: `address` cut at its first "?" or "#", then what follows the
// application's own origin (kOwnOrigin), beginning with "/". An address that does not begin with
// the origin followed by "/" or by nothing yields the empty path. Pure; any thread.
std::string_view path_of_address(std::string_view address);

// Every "%" followed by two hexadecimal digits (either case) replaced by the byte they give; any
// other "%" is kept. The result is bytes, not necessarily UTF-8. Pure; any thread.
std::string percent_decode(std::string_view path);

// The requested path of a request path: one trailing "/" removed, percent-decoded, read as UTF-8
// (invalid sequences become U+FFFD), then "index.html" if empty, otherwise without one leading
// "/". Always valid UTF-8. Pure; any thread.
std::string requested_path(std::string_view path);

// The table key of a path read as a Windows path: "/" and "\" both separate components, runs of
// separators count as one, "." components are dropped and ".." components are written as "../"
// without being resolved. A path without a drive or device prefix is rooted ("/" in front); a
// prefix ("C:", "\\server\share", "\\.\device", "\\?\...") is written as it stands, followed by
// "/" only when a separator follows it in the path. The last "/" is removed unless the key is
// "/" alone. Keys with a prefix never begin with a single "/" and so name no page file. Pure;
// any thread.
std::string table_key(std::string_view path);

}  // namespace veloria::assets
