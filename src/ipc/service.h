// A named service that answers the page's service commands ("plugin:NAME|command").
#pragma once

#include "ipc/command_args.h"
#include "ipc/command_result.h"

#include <optional>
#include <string>

namespace veloria::ipc {

class Service {
 public:
  virtual ~Service() = default;

  // The name the page addresses the service by, for example "store".
  virtual const std::string& name() const = 0;

  // Answers one command. Runs on the service's own worker thread, one call at a time and in the
  // order the page sent them. Returns std::nullopt when the service has no such command; the
  // dispatcher then answers "Command NAME not found".
  virtual std::optional<CommandResult> handle(const std::string& command,
                                              const CommandArgs& args) = 0;

  // The shell's exit notification: the application is about to end. Runs on the main thread
  // after the event loop has stopped.
  virtual void on_exit() {}
};

}  // namespace veloria::ipc
