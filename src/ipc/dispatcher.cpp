#include "ipc/dispatcher.h"

#include <atomic>
#include <exception>
#include <utility>

namespace veloria::ipc {
namespace {

constexpr const char kServicePrefix[] = "plugin:";

bool starts_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// "Command NAME failed: CAUSE"
std::string failed_text(const std::string& command, const std::string& cause) {
  return "Command " + command + " failed: " + cause;
}

}  // namespace

std::string not_allowed_text(const std::string& full_name) {
  return "Command " + full_name + " not allowed by ACL";
}

Dispatcher::Dispatcher(const AccessPolicy& policy, std::vector<std::shared_ptr<Service>> services,
                       AppCommandTable app_commands)
    : policy_(policy), app_commands_(std::move(app_commands)) {
  for (auto& service : services) {
    const std::string name = service->name();
    // A second service under a taken name could never be reached; keeping it out of order_ also
    // keeps the first one from receiving the exit notification twice.
    if (services_.count(name) != 0) continue;
    order_.push_back(name);
    Entry entry;
    entry.worker = std::make_unique<SerialExecutor>("svc-" + name);
    entry.service = std::move(service);
    services_.emplace(name, std::move(entry));
  }
}

Dispatcher::~Dispatcher() {
  for (auto& [name, entry] : services_) entry.worker->shutdown();
}

void Dispatcher::dispatch(const std::string& name, CommandArgs args, const Caller& caller,
                          Reply reply) {
  if (!starts_with(name, kServicePrefix)) {
    bool handled = false;
    auto replied = std::make_shared<std::atomic<bool>>(false);
    const Reply once = [reply, replied](CommandResult result) {
      replied->store(true);
      reply(std::move(result));
    };
    try {
      handled = app_commands_ && app_commands_(name, args, once);
    } catch (const std::exception& e) {
      // The table's contract is to answer or decline; an exception escaping it would otherwise
      // unwind through the UI loop. It may have answered before it threw.
      if (!replied->load()) reply(CommandResult::Error(failed_text(name, e.what())));
      return;
    }
    if (!handled) reply(CommandResult::Error("Command " + name + " not found"));
    return;
  }

  if (!is_allowed(policy_, name, caller)) {
    reply(CommandResult::Error(not_allowed_text(name)));
    return;
  }

  const std::string rest = name.substr(sizeof kServicePrefix - 1);
  const std::size_t bar = rest.find('|');
  const std::string service_name = rest.substr(0, bar);
  const std::string command = bar == std::string::npos ? std::string() : rest.substr(bar + 1);

  auto it = services_.find(service_name);
  if (it == services_.end()) {
    reply(CommandResult::Error("plugin " + service_name + " not found"));
    return;
  }

  if (exited_) {
    // The workers are gone; a queued job would be dropped and the call would never be answered.
    reply(CommandResult::Error(failed_text(command, "the application is shutting down")));
    return;
  }

  std::shared_ptr<Service> service = it->second.service;
  it->second.worker->submit([service, command, args = std::move(args), reply = std::move(reply)]() {
    std::optional<CommandResult> result;
    try {
      result = service->handle(command, args);
    } catch (const std::exception& e) {
      // An exception leaving a worker thread would end the whole program; answer the call
      // instead.
      reply(CommandResult::Error(failed_text(command, e.what())));
      return;
    }
    if (result) {
      reply(std::move(*result));
    } else {
      reply(CommandResult::Error("Command " + command + " not found"));
    }
  });
}

void Dispatcher::notify_exit() {
  if (exited_) return;
  exited_ = true;
  for (auto& [name, entry] : services_) entry.worker->shutdown();
  for (const auto& name : order_) services_.at(name).service->on_exit();
}

std::shared_ptr<Service> Dispatcher::service(const std::string& name) const {
  auto it = services_.find(name);
  return it == services_.end() ? nullptr : it->second.service;
}

}  // namespace veloria::ipc
