// How a site's address is written on standard error: without the password it may carry.
#pragma once

#include <string>

namespace veloria::rules {

// `address` with the password of its user information replaced by "***":
// "https://user:secret@host/path" becomes "https://user:***@host/path". Everything else stays as
// it is, also a user without a password ("user@host") or with an empty one ("user:@host").
//
// The user information is what lies before the last "@" ahead of the first "/", "?" or "#" after
// "scheme://" (or a leading "//"); the password is what follows its first ":". Text that does not
// start that way (after leading spaces or control characters) is read as if it began with the
// user information, so that an address typed without its scheme ("user:secret@host") shows no
// password either; at worst that hides a little more than a password. Works on bytes: any
// encoding, percent-encoded or not, stays as it is.
std::string address_for_display(const std::string& address);

}  // namespace veloria::rules
