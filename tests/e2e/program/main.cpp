// The end-to-end tests' build of the program: the host's start-up as the program runs it, with the
// tests' own page (tests/e2e/testpage) in place of the display page and stand-ins for misbehaving
// services besides the program's own.
#include "app/command_line.h"
#include "app/startup.h"
#include "standin_services.h"
#include "testpage_assets.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
  const veloria::app::CommandLine line =
      veloria::app::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (line.action != veloria::app::CommandLineAction::run) {
    return veloria::app::answer_command_line(line, std::cout, std::cerr);
  }
  return veloria::app::run_host(veloria::assets::testpage_assets(),
                                veloria::e2e::standin_services());
}
