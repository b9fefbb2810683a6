// The program's command line: --help and --version as desktop programs have them; anything else
// is refused. Without arguments the program simply starts.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace veloria::app {

enum class CommandLineAction { run, show_help, show_version, refuse };

struct CommandLine {
  CommandLineAction action = CommandLineAction::run;
  // What was refused and why, for the report on standard error.
  std::string refusal;
};

// Reads the arguments after the program's name, left to right: the first help or version option
// decides, an unknown option or any other argument before it is refused.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// Carries out an action other than `run`: the help or the version on `out`, a refusal on `err`.
// Returns the exit code: 0, or 2 after a refusal.
int answer_command_line(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace veloria::app
