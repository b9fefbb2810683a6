// The program's command access policy, checked against our own list of the commands the page may
// call.
#include "app/policy_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace veloria::app {
namespace {

using ipc::AccessPolicy;
using ipc::Caller;
using ipc::ExecutionContext;
using ipc::is_allowed;
using ipc::scope_allows;
using ipc::UrlScope;

// Written out by hand, one full name per command, so that a slip in the grouped table of the
// policy cannot hide behind the same slip here.
const std::vector<std::string> kExpectedAllowed = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|version",
    "plugin:app|shell_version",
    // The page's own display commands: the site in views of its own.
    "plugin:display|clear",
    "plugin:display|cover",
    "plugin:display|load",
    "plugin:display|show",
    "plugin:display|shown",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:fleet|answer",
    "plugin:fleet|settings",
    "plugin:global-shortcut|is_registered",
    "plugin:global-shortcut|register",
    "plugin:global-shortcut|unregister",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:store|clear",
    "plugin:store|delete",
    "plugin:store|entries",
    "plugin:store|get",
    "plugin:store|get_store",
    "plugin:store|has",
    "plugin:store|keys",
    "plugin:store|length",
    "plugin:store|load",
    "plugin:store|reload",
    "plugin:store|reset",
    "plugin:store|save",
    "plugin:store|set",
    "plugin:store|values",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|set_fullscreen",
    "plugin:window|theme",
    "plugin:window|title",
};

// The caller that the grants are meant for: window label main, on a page of the program's own. The
// tests below vary either this caller or the command name, so that a refusal can be traced to one
// side.
const Caller kMainLocal{"main", "main", ExecutionContext::kLocal};

// Compares both directions at once: a command granted by mistake and one left out of the table
// each make the two sets unequal. Adding or removing a command therefore means editing
// kExpectedAllowed and the three counts here as well as the table.
TEST(ProgramPolicy, AllowedTableHoldsExactlyTheExpectedCommands) {
  ASSERT_EQ(kExpectedAllowed.size(), 113u);
  const std::set<std::string> expected(kExpectedAllowed.begin(), kExpectedAllowed.end());
  ASSERT_EQ(expected.size(), 113u) << "the expected list repeats a name";

  std::set<std::string> actual;
  for (const auto& [name, grants] : program_policy().allowed) actual.insert(name);
  EXPECT_EQ(actual, expected);
  // Counted on the table itself, since collecting the names in a set would hide a repeated one.
  EXPECT_EQ(program_policy().allowed.size(), 113u);
}

// Checks the stored grant field by field and then asks is_allowed about the same command, so that
// the data and the decision made from it are both covered.
TEST(ProgramPolicy, EveryCommandHasOneGrantForTheMainWindowsOwnPages) {
  for (const auto& [name, grants] : program_policy().allowed) {
    SCOPED_TRACE(name);
    // Must hold before grants[0] is read. Being an ASSERT it ends the whole test, so commands
    // after the first one that fails here are not checked; the trace names the command it stopped
    // at.
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webview_patterns.empty());
    EXPECT_EQ(grants[0].context, ExecutionContext::kLocal);
    EXPECT_TRUE(is_allowed(program_policy(), name, kMainLocal));
  }
}

// The size of one together with at("opener") leaves no room for another service's scope; at()
// throws, and so fails the test, if the single key is a different one.
TEST(ProgramPolicy, DeniedTableIsEmptyAndOnlyTheOpenerHasAScope) {
  const AccessPolicy& policy = program_policy();
  EXPECT_TRUE(policy.denied.empty());
  ASSERT_EQ(policy.service_scopes.size(), 1u);
  const UrlScope& opener = policy.service_scopes.at("opener");
  // Compared as vectors, so the order of the four patterns counts as well as their text.
  EXPECT_EQ(opener.allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(opener.deny.empty());
}

// Every name is tried as kMainLocal, the caller that passes for each listed command, so the
// refusal can come only from the name. Several sit close to allowed ones: open_path beside
// open_url, and register_all, which begins with the allowed register and would pass if names were
// matched by prefix. The last two have no "|" and no command.
TEST(ProgramPolicy, CommandsOutsideTheTableAreRefused) {
  const std::vector<std::string> refused = {
      "plugin:window|close",
      "plugin:window|destroy",
      "plugin:window|hide",
      "plugin:window|show",
      "plugin:window|minimize",
      "plugin:window|maximize",
      "plugin:window|set_title",
      "plugin:window|set_size",
      "plugin:window|set_position",
      "plugin:window|set_focus",
      "plugin:window|set_always_on_top",
      "plugin:opener|open_path",
      "plugin:global-shortcut|register_all",
      "plugin:global-shortcut|unregister_all",
      "plugin:webview|set_webview_size",
      "plugin:tray",
      "plugin:",
  };
  for (const auto& name : refused) {
    EXPECT_FALSE(is_allowed(program_policy(), name, kMainLocal)) << name;
  }
}

// The reverse of the test above: the names are allowed ones and the caller is wrong. Each caller
// departs from kMainLocal by a remote context, another label, a capital letter, a trailing space
// or an empty window label, so the window label has to match exactly.
TEST(ProgramPolicy, OtherCallersAreRefusedEvenForAllowedCommands) {
  const std::vector<Caller> callers = {
      {"main", "main", ExecutionContext::kRemote},
      {"settings", "settings", ExecutionContext::kLocal},
      {"Main", "main", ExecutionContext::kLocal},
      {"main ", "main", ExecutionContext::kLocal},
      {"", "main", ExecutionContext::kLocal},  // a webview label alone matches no grant
      {"", "", ExecutionContext::kLocal},
  };
  for (const auto& name : kExpectedAllowed) {
    for (const auto& caller : callers) {
      // The quotes around the label make an empty one or a trailing space visible in the failure
      // text.
      EXPECT_FALSE(is_allowed(program_policy(), name, caller))
          << name << " from window '" << caller.window_label
          << "' remote=" << (caller.context == ExecutionContext::kRemote);
    }
  }
}

// With no deny patterns in this scope, the answer rests on the four allow patterns alone. The star
// that ends a pattern also covers slashes, a port, a query and a fragment, as the second and third
// addresses show. The scheme in capitals fails because case counts, and the address with a leading
// space fails because a pattern must match from the first character. The empty address matches no
// pattern.
TEST(ProgramPolicy, OpenerScope) {
  const UrlScope& scope = program_policy().service_scopes.at("opener");
  const std::pair<const char*, bool> cases[] = {
      {"https://x", true},
      {"https://example.com/a?b=c#d", true},
      {"http://127.0.0.1:8080/", true},
      {"mailto:a@b", true},
      {"tel:+49301234567", true},
      {"ftp://x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"HTTPS://x", false},
      {"veloria://localhost/index.html", false},
      {" https://x", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(scope_allows(scope, url), allowed) << url;
  }
}

}  // namespace
}  // namespace veloria::app
