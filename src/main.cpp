#include "app/command_line.h"
#include "app/startup.h"
#include "assets/page_assets.h"
#include "base/startup_timeline.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
  veloria::base::timeline_mark("main");
  const veloria::app::CommandLine line =
      veloria::app::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (line.action != veloria::app::CommandLineAction::run) {
    return veloria::app::answer_command_line(line, std::cout, std::cerr);
  }
  return veloria::app::run_host(veloria::assets::page_assets());
}
