// Which addresses a site view may show: the web's, never the program's own pages nor any other
// scheme. The display service refuses the others before a load; the site stage refuses a
// navigation of the site's to them.
#pragma once

#include <optional>
#include <string>

namespace veloria::assets {

// Why an address is not shown in a site view: "scheme" (not http or https) or "own-origin" (the
// program's own pages); nothing when it may be shown. The scheme is compared without regard to
// case, as addresses do.
std::optional<std::string> site_address_refusal(const std::string& address);

}  // namespace veloria::assets
