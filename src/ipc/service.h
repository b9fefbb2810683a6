// A named service that answers the page's service commands ("plugin:NAME|command").
#pragma once

#include "base/serial_executor.h"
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

  // Answers one command, one call at a time and in the order the page sent them: on the UI thread,
  // or on worker() when the service has one. Returns std::nullopt when the service has no such
  // command; the dispatcher then answers "Command NAME not found".
  virtual std::optional<CommandResult> handle(const std::string& command,
                                              const CommandArgs& args) = 0;

  // The thread for a service whose commands block (file writes, launching programs): its commands
  // and its exit notification run there. nullptr, the default, runs them on the UI thread, which
  // suits commands that only read or change memory or windows.
  virtual base::SerialExecutor* worker() { return nullptr; }

  // The page of window `window_label` was replaced by a new document (loaded again, or brought
  // back after its engine process ended): whatever the old document registered went with it. Runs
  // on worker() after the calls queued there, or else on the UI thread.
  virtual void on_page_replaced(const std::string& window_label) { (void)window_label; }

  // The shell's exit notification: the application is about to end. Runs after the calls queued
  // before it, on worker() or else on the UI thread. The exit waits for it a few seconds at most:
  // a worker still busy then is left behind and the program ends without it.
  virtual void on_exit() {}
};

}  // namespace veloria::ipc
