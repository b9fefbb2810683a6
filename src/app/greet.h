// The application command table: `greet`, the program's one application command.
#pragma once

#include "ipc/dispatcher.h"

#include <string>

namespace veloria::app {

// Answers "Hello, " + name + kGreetClosing.
extern const char kGreetClosing[];

// The application command table. Handles exactly "greet" (case-sensitive) and answers within the
// call; returns false for every other name without answering.
bool greet_dispatch(const std::string& name, const ipc::CommandArgs& args, const ipc::Reply& reply);

}  // namespace veloria::app
