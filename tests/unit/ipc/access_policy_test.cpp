// The access policy's checks: exact name lookup, denied over allowed, grants by window or webview
// label, the commands of one service, wildcard patterns and URL scopes. The program's own table is
// tested with the application.
#include "ipc/access_policy.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace veloria::ipc {
namespace {

// The members are the window label, the webview label and the context the call comes from.
const Caller kMainLocal{"main", "main", ExecutionContext::kLocal};

// Two store commands granted to the main window's own pages.
AccessPolicy store_policy() {
  // Each grant lists window patterns first, then webview patterns; the empty second list means
  // these grants rest on the window label "main" alone.
  AccessPolicy policy;
  for (const char* name : {"plugin:store|load", "plugin:store|save"}) {
    policy.allowed[name] = {Grant{{"main"}, {}, ExecutionContext::kLocal}};
  }
  return policy;
}

TEST(AccessPolicy, LookupIsExact) {
  const std::vector<std::string> variants = {
      "plugin:store|LOAD",  "plugin:Store|load",   "Plugin:store|load", "plugin:store|load ",
      " plugin:store|load", "plugin:store|load\n", "plugin:store|Load", "plugin:store| load",
      "plugin:store|loa",   "plugin:store|load*",  "plugin:store|*",    "store|load",
  };
  const AccessPolicy policy = store_policy();
  // Shows that the exact name is granted to this caller, so the refusals below come from the
  // spelling and not from a policy that grants nothing.
  ASSERT_TRUE(is_allowed(policy, "plugin:store|load", kMainLocal));
  for (const auto& name : variants) {
    EXPECT_FALSE(is_allowed(policy, name, kMainLocal)) << "'" << name << "'";
  }
}

TEST(AccessPolicy, DeniedEntryOverridesAnAllowedOne) {
  AccessPolicy policy = store_policy();
  ASSERT_TRUE(is_allowed(policy, "plugin:store|load", kMainLocal));
  // The denying grant is the same as the allowing one, so only the precedence of denied entries
  // can change the answer. "plugin:store|save" stays allowed because a denial covers just its own
  // name.
  policy.denied["plugin:store|load"] = {Grant{{"main"}, {}, ExecutionContext::kLocal}};
  EXPECT_FALSE(is_allowed(policy, "plugin:store|load", kMainLocal));
  EXPECT_TRUE(is_allowed(policy, "plugin:store|save", kMainLocal));
}

TEST(AccessPolicy, WebviewPatternGrantsByWebviewLabel) {
  AccessPolicy policy;
  policy.allowed["plugin:x|y"] = {Grant{{}, {"view-*"}, ExecutionContext::kLocal}};
  EXPECT_TRUE(is_allowed(policy, "plugin:x|y", {"any", "view-1", ExecutionContext::kLocal}));
  // Here "view-1" is the window label and the webview is "other": a webview pattern must not match
  // a window label. The next caller has the right webview label but a remote context, which a
  // local grant does not cover.
  EXPECT_FALSE(is_allowed(policy, "plugin:x|y", {"view-1", "other", ExecutionContext::kLocal}));
  EXPECT_FALSE(is_allowed(policy, "plugin:x|y", {"any", "view-1", ExecutionContext::kRemote}));
}

// The services that answer every allowed command with an error get their command lists from here.
TEST(AllowedCommandsOf, TakesTheCommandsOfExactlyThatService) {
  AccessPolicy policy;
  // The near misses matter: "menus" and "menu-bar" begin with "menu", "me" is a prefix of it, and
  // "menu|remove" lacks the "plugin:" part. None may add to the list for "menu".
  for (const char* name :
       {"plugin:menu|new", "plugin:menu|append", "plugin:menus|popup", "plugin:me|text",
        "plugin:image|new", "menu|remove", "plugin:menu-bar|get"}) {
    policy.allowed[name] = {Grant{{"main"}, {}, ExecutionContext::kLocal}};
  }
  // An entry found only among the denied ones must not be listed, so "items" is absent below.
  policy.denied["plugin:menu|items"] = {Grant{{"main"}, {}, ExecutionContext::kLocal}};
  // Commands are expected in alphabetical order, although "new" is added before "append". An
  // unknown or empty service name gives an empty list.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"menu", {"append", "new"}},
      {"image", {"new"}},
      {"me", {"text"}},
      {"men", {}},
      {"tray", {}},
      {"", {}},
  };
  for (const auto& [service, commands] : cases) {
    EXPECT_EQ(allowed_commands_of(policy, service), commands) << "'" << service << "'";
  }
}

struct MatchCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(WildcardMatch, Cases) {
  // A pattern must cover the whole text, with case significant; "*" takes zero or more characters
  // and "?" exactly one. For "a*b*c" on "a-bb-c" the stars take "-" and "b-"; on "a-c-b" no "c" is
  // left after the "b".
  const MatchCase cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "Main", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "anything", true},
      {"https://*", "https://x", true},
      {"https://*", "https://", true},
      {"https://*", "http://x", false},
      {"https://*", " https://x", false},
      {"*.example.com", "a.b.example.com", true},
      {"*.example.com", "example.com", false},
      {"a*b*c", "a-bb-c", true},
      {"a*b*c", "a-c-b", false},
      {"ma?n", "main", true},
      {"ma?n", "man", false},
      {"", "", true},
      {"", "x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.matches)
        << "pattern '" << c.pattern << "' text '" << c.text << "'";
  }
}

TEST(ScopeAllows, DenyWinsOverAllow) {
  const UrlScope scope{{"https://*"}, {"https://evil.*"}};
  EXPECT_TRUE(scope_allows(scope, "https://good.example"));
  EXPECT_FALSE(scope_allows(scope, "https://evil.example"));
  EXPECT_FALSE(scope_allows(UrlScope{}, "https://good.example"));
}

}  // namespace
}  // namespace veloria::ipc
