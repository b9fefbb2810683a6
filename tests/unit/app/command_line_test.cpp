/*
 * Checks the command line in two halves. A table drives parse_command_line() from argument lists
 * to an action and a refusal text; the other tests hand such a result straight to
 * answer_command_line() and compare its exit code and both output streams.
 */
#include "app/command_line.h"

#include "app/identity.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace veloria::app {
namespace {

struct Case {
  std::vector<std::string> arguments;
  CommandLineAction action;
  // The bare reason, without program name or hint; empty unless the action is `refuse`.
  std::string refusal;
};

TEST(CommandLine, EachArgumentListLeadsToItsAction) {
  // Matching is exact and case-sensitive: "-V" shows the version while "-v" is refused. A lone "-"
  // and an empty string are refused as arguments, not as options.
  const std::vector<Case> cases = {
      {{}, CommandLineAction::run, ""},
      {{"--help"}, CommandLineAction::show_help, ""},
      {{"-h"}, CommandLineAction::show_help, ""},
      {{"--version"}, CommandLineAction::show_version, ""},
      {{"-V"}, CommandLineAction::show_version, ""},
      // The first decisive argument wins, as with other desktop programs.
      {{"--version", "--help"}, CommandLineAction::show_version, ""},
      {{"--help", "--bogus"}, CommandLineAction::show_help, ""},
      {{"--fullscreen"}, CommandLineAction::refuse, "unknown option '--fullscreen'"},
      {{"-v"}, CommandLineAction::refuse, "unknown option '-v'"},
      {{"--help=1"}, CommandLineAction::refuse, "unknown option '--help=1'"},
      {{"--bogus", "--help"}, CommandLineAction::refuse, "unknown option '--bogus'"},
      {{"http://example.org/"},
       CommandLineAction::refuse,
       "unexpected argument 'http://example.org/'"},
      {{"-"}, CommandLineAction::refuse, "unexpected argument '-'"},
      {{""}, CommandLineAction::refuse, "unexpected argument ''"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets make an empty argument visible in a failure message: {""} prints "[]", while an
    // empty list prints nothing.
    for (const auto& a : c.arguments) shown += "[" + a + "]";
    const CommandLine line = parse_command_line(c.arguments);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.refusal, c.refusal) << shown;
  }
}

TEST(CommandLine, VersionGoesToStandardOutputWithExitZero) {
  std::ostringstream out, err;
  EXPECT_EQ(answer_command_line({CommandLineAction::show_version, ""}, out, err), 0);
  EXPECT_EQ(out.str(), std::string("veloria-display ") + kIdentity.version + "\n");
  EXPECT_EQ(err.str(), "");
}

TEST(CommandLine, HelpListsEveryOptionOnStandardOutput) {
  std::ostringstream out, err;
  EXPECT_EQ(answer_command_line({CommandLineAction::show_help, ""}, out, err), 0);
  // rfind() with position 0 can only match at the very start, so this is a "begins with" test.
  EXPECT_EQ(out.str().rfind("Usage: veloria-display [OPTION]\n", 0), 0u) << out.str();
  EXPECT_NE(out.str().find("-h, --help"), std::string::npos);
  EXPECT_NE(out.str().find("-V, --version"), std::string::npos);
  EXPECT_EQ(err.str(), "");
}

TEST(CommandLine, RefusalGoesToStandardErrorWithExitTwo) {
  std::ostringstream out, err;
  // The refusal goes in bare; answer_command_line() adds the program name in front and the hint
  // line after it.
  EXPECT_EQ(answer_command_line({CommandLineAction::refuse, "unknown option '-x'"}, out, err), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "veloria-display: unknown option '-x'\n"
            "Try 'veloria-display --help' for more information.\n");
}

}  // namespace
}  // namespace veloria::app
