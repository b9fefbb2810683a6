// The password of an address never reaches standard error.
#include "rules/address_text.h"

#include <gtest/gtest.h>

#include <string>

namespace veloria::rules {
namespace {

struct Case {
  const char* address;
  const char* shown;
};

TEST(AddressForDisplay, HidesThePasswordAndNothingElse) {
  const Case cases[] = {
      // No user information.
      {"https://example.com/path?q=1#top", "https://example.com/path?q=1#top"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
      {"", ""},
      // A user alone, and an empty password: nothing secret.
      {"https://user@host/path", "https://user@host/path"},
      {"https://user:@host/path", "https://user:@host/path"},
      // A password.
      {"https://user:secret@host/path", "https://user:***@host/path"},
      {"https://user:secret@host", "https://user:***@host"},
      {"https://user:secret@host:8443?q=1", "https://user:***@host:8443?q=1"},
      {"https://user:secret@host#part", "https://user:***@host#part"},
      {"HTTP://user:secret@host/", "HTTP://user:***@host/"},
      {"https://:secret@host/", "https://:***@host/"},
      // A password with ":" or "@" of its own: up to the last "@" before the path.
      {"https://user:se:cr@et@host/", "https://user:***@host/"},
      // "@" in the path, query or fragment is no user information.
      {"https://host/people/@me", "https://host/people/@me"},
      {"https://host/a:b@c", "https://host/a:b@c"},
      {"https://host?mail=a:b@c", "https://host?mail=a:b@c"},
      {"https://host#a:b@c", "https://host#a:b@c"},
      {"https://user:secret@host/a:b@c", "https://user:***@host/a:b@c"},
      // Percent-encoded user and password stay encoded; the password goes all the same.
      {"https://us%40er:p%3As%2Fs@host/", "https://us%40er:***@host/"},
      // IPv6 hosts have colons of their own.
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"http://user@[::1]:8080/", "http://user@[::1]:8080/"},
      {"http://user:secret@[::1]:8080/", "http://user:***@[::1]:8080/"},
      // Without a scheme, or with spaces before it, as an operator may type it.
      {"user:secret@host/path", "user:***@host/path"},
      {"//user:secret@host/path", "//user:***@host/path"},
      {"  https://user:secret@host/", "  https://user:***@host/"},
      {"host:8080/path", "host:8080/path"},
      // Other schemes with an authority.
      {"ftp://user:secret@host/file", "ftp://user:***@host/file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(address_for_display(c.address), c.shown) << c.address;
  }
}

}  // namespace
}  // namespace veloria::rules
