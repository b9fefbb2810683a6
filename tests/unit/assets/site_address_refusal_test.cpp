// Which addresses may reach a site view, by their scheme.
#include "assets/site_address_refusal.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace veloria::assets {
namespace {

TEST(SiteAddressRefusal, OnlyHttpAndHttpsReachASiteView) {
  const std::map<std::string, std::optional<std::string>> cases = {
      {"http://board.local/", std::nullopt},
      {"https://127.0.0.1:8443/x?y#z", std::nullopt},
      {"HTTPS://Board/", std::nullopt},
      {"veloria://localhost/", "own-origin"},
      {"Veloria://localhost/index.html", "own-origin"},
      {"file:///etc/passwd", "scheme"},
      {"javascript:alert(1)", "scheme"},
      {"data:text/html,x", "scheme"},
      {"about:blank", "scheme"},
      {"ftp://host/", "scheme"},
      {"board.local", "scheme"},           // no scheme at all
      {"//board.local/", "scheme"},        // relative to nothing
      {"http//board.local", "scheme"},     // a typing slip
      {" http://board.local/", "scheme"},  // as stored, not trimmed
      {"1http://x/", "scheme"},
      {"https+x://x/", "scheme"},
  };
  for (const auto& [address, expected] : cases) {
    EXPECT_EQ(site_address_refusal(address), expected) << address;
  }
}

}  // namespace
}  // namespace veloria::assets
