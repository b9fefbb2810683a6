// The program's own origin: the scheme its page is served under, the address the main window
// starts at, and the test for whether an address is one of the program's own pages. Every layer
// takes these from here.
#pragma once

#include <string_view>

namespace veloria::assets {

inline constexpr char kScheme[] = "veloria";
// Scheme and host from which the main window loads the page. It is also the value of every
// response's Access-Control-Allow-Origin header.
inline constexpr std::string_view kOwnOrigin = "veloria://localhost";
inline constexpr char kStartAddress[] = "veloria://localhost/";
// The engine's pattern for the same pages (user scripts and content rules take patterns).
inline constexpr char kOwnPagesPattern[] = "veloria://localhost/*";

// True when `address` is one of the program's own pages: it begins with the start address, so
// "veloria://localhost.example/" and "veloria://localhost:8080/" are other origins.
bool is_own_page(std::string_view address);

}  // namespace veloria::assets
