/*
 * Splits the work in two: parsing turns the arguments into an action without printing, and
 * answering turns that action into text and an exit code. A refusal's wording is made while
 * parsing and travels in the CommandLine, to be printed after the program's name.
 */
#include "app/command_line.h"

#include "app/identity.h"

namespace veloria::app {

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  // Every path through the body returns, so the first argument alone decides: `--help x` shows the
  // help, `x --help` is refused. An empty list skips the loop.
  for (const std::string& argument : arguments) {
    if (argument == "-h" || argument == "--help") return {CommandLineAction::show_help, ""};
    if (argument == "-V" || argument == "--version") return {CommandLineAction::show_version, ""};
    // A lone "-" fails the size test and is refused as an unexpected argument.
    if (argument.size() > 1 && argument[0] == '-') {
      return {CommandLineAction::refuse, "unknown option '" + argument + "'"};
    }
    return {CommandLineAction::refuse, "unexpected argument '" + argument + "'"};
  }
  return {};
}

int answer_command_line(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const std::string program = kIdentity.package_name;
  switch (line.action) {
    case CommandLineAction::show_help:
      out << "Usage: " << program << " [OPTION]\n"
          << kIdentity.product_name << ": shows a web page full screen and reloads it on a timer.\n"
          << "Without options it opens its window; the settings are made on its page.\n"
          << "\n"
          << "Options:\n"
          << "  -h, --help     show this help and exit\n"
          << "  -V, --version  show the version and exit\n";
      return 0;
    case CommandLineAction::show_version:
      out << program << ' ' << kIdentity.version << '\n';
      return 0;
    case CommandLineAction::refuse:
      err << program << ": " << line.refusal << '\n'
          << "Try '" << program << " --help' for more information.\n";
      return 2;
    case CommandLineAction::run:
      break;
  }
  return 0;
}

}  // namespace veloria::app
