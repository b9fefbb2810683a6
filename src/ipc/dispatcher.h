// Examines every command call from the page and hands it to the service or to the application
// command table that answers it.
#pragma once

#include "ipc/access_policy.h"
#include "ipc/command_args.h"
#include "ipc/command_result.h"
#include "ipc/serial_executor.h"
#include "ipc/service.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace veloria::ipc {

// Receives the one answer of a call. May be invoked on a service's worker thread; the shell posts
// it back to the UI thread.
using Reply = std::function<void(CommandResult)>;

// The application command table: answers `name` through `reply` and returns true, or returns
// false without calling `reply` when it has no such command.
using AppCommandTable =
    std::function<bool(const std::string& name, const CommandArgs& args, const Reply& reply)>;

class Dispatcher {
 public:
  // `services` in registration order; each gets its own worker thread. `policy` must outlive the
  // dispatcher.
  Dispatcher(const AccessPolicy& policy, std::vector<std::shared_ptr<Service>> services,
             AppCommandTable app_commands);
  ~Dispatcher();

  // Called on the UI thread for every call, in the order the page made them. Refusals, unknown
  // services and application commands are answered before it returns; service commands are
  // queued on the service's worker and answered from there. `reply` runs exactly once; a service
  // command made after notify_exit(), or whose service throws, is answered with
  // "Command NAME failed: CAUSE".
  void dispatch(const std::string& name, CommandArgs args, const Caller& caller, Reply reply);

  // The exit notification: finishes the queued commands, then calls on_exit() of every service
  // in registration order on the calling thread.
  void notify_exit();

  // The registered service of that name, or nullptr.
  std::shared_ptr<Service> service(const std::string& name) const;

 private:
  struct Entry {
    std::shared_ptr<Service> service;
    std::unique_ptr<SerialExecutor> worker;
  };

  const AccessPolicy& policy_;
  std::vector<std::string> order_;
  std::map<std::string, Entry> services_;
  AppCommandTable app_commands_;
  bool exited_ = false;
};

// The refusal text "Command NAME not allowed by ACL".
std::string not_allowed_text(const std::string& full_name);

}  // namespace veloria::ipc
