#include "assets/own_origin.h"

#include <gtest/gtest.h>

namespace veloria::assets {
namespace {

TEST(OwnOrigin, TellsTheProgramsOwnPagesFromEveryOtherAddress) {
  struct Case {
    const char* address;
    bool own;
  };
  const Case cases[] = {
      {"veloria://localhost/", true},
      {"veloria://localhost/index.html", true},
      {"veloria://localhost/assets/app.js?v=1#top", true},
      // Other origins that share a prefix with the program's.
      {"veloria://localhost.example/", false},
      {"veloria://localhost:8080/", false},
      {"veloria://localhostx/", false},
      {"veloria://other/", false},
      // The same host under another scheme is a site, not the program.
      {"http://localhost/", false},
      {"https://localhost/index.html", false},
      {"about:blank", false},
      {"", false},
      // The engine always writes the path; an address without one is not the program's page.
      {"veloria://localhost", false},
      // A site that names the program's address inside its own is still the site.
      {"http://example.test/?next=veloria://localhost/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(is_own_page(c.address), c.own);
  }
}

TEST(OwnOrigin, ItsPatternsAndAddressAgree) {
  EXPECT_TRUE(is_own_page(kStartAddress));
  EXPECT_EQ(std::string_view(kStartAddress), std::string(kOwnOrigin) + "/");
  EXPECT_EQ(std::string_view(kOwnPagesPattern), std::string(kStartAddress) + "*");
  EXPECT_EQ(std::string(kOwnOrigin).rfind(std::string(kScheme) + "://", 0), 0u);
}

}  // namespace
}  // namespace veloria::assets
