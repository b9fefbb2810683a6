// The compiled-in configuration: identity and window definitions.
#pragma once

#include "app/identity.h"
#include "shell/app_context.h"

namespace veloria::app {

using shell::AppConfig;
using shell::WindowDefinition;

// The one window of the program, labelled "main".
WindowDefinition main_window_definition();

AppConfig program_config();

}  // namespace veloria::app
