// The compiled-in configuration: identity and window definitions.
#pragma once

#include "app/identity.h"
#include "app/window_definition.h"

#include <vector>

namespace veloria::app {

struct AppConfig {
  Identity identity;
  std::vector<WindowDefinition> windows;  // created in list order at the start of the loop
};

AppConfig program_config();

}  // namespace veloria::app
