/*
 * Builds the greeting from the `name` argument and hands it to `reply`.
 */
#include "app/greet.h"

namespace veloria::app {

const char kGreetClosing[] = "! You've been greeted from the native side.";

bool greet_dispatch(const std::string& name, const ipc::CommandArgs& args,
                    const ipc::Reply& reply) {
  if (name != "greet") return false;
  auto who = ipc::require_string(args, "name", "greet");
  if (!who) {
    // An unreadable argument is answered too, so the call counts as handled.
    reply(who.as_result());
    return true;
  }
  reply(ipc::CommandResult::Ok("Hello, " + *who + kGreetClosing));
  return true;
}

}  // namespace veloria::app
