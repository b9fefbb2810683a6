#include "ipc/dispatcher.h"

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

// One service's exit notification on its worker, shared by the job there and the caller waiting
// for it: the job may outlive a wait that gave up.
struct ExitTurn {
  std::mutex mutex;
  bool ended = false;
  std::exception_ptr error;
};

// Ends the turn when the job holding it is released: after it ran, or unrun when the worker was
// already shut down and dropped it, so that the caller never waits for a job that cannot come.
class ExitTurnEnd {
 public:
  ExitTurnEnd(std::shared_ptr<ExitTurn> turn, Poster wake)
      : turn_(std::move(turn)), wake_(std::move(wake)) {}
  ~ExitTurnEnd() {
    {
      std::lock_guard<std::mutex> lock(turn_->mutex);
      turn_->ended = true;
    }
    if (wake_) wake_([] {});
  }

  ExitTurnEnd(const ExitTurnEnd&) = delete;
  ExitTurnEnd& operator=(const ExitTurnEnd&) = delete;

 private:
  std::shared_ptr<ExitTurn> turn_;
  Poster wake_;
};

}  // namespace

std::string not_allowed_text(const std::string& full_name) {
  return "Command " + full_name + " not allowed by ACL";
}

// Runs one service command and turns what it did into the call's answer: an exception leaving a
// service would otherwise unwind through a worker (ending the program) or the UI loop.
static CommandResult run_command(Service& service, const std::string& command,
                                 const CommandArgs& args) {
  try {
    std::optional<CommandResult> result = service.handle(command, args);
    if (result) return std::move(*result);
    return CommandResult::Error("Command " + command + " not found");
  } catch (const std::exception& e) {
    return CommandResult::Error(failed_text(command, e.what()));
  }
}

Dispatcher::Dispatcher(const AccessPolicy& policy, std::vector<std::shared_ptr<Service>> services,
                       AppCommandTable app_commands, Poster to_caller)
    : policy_(policy), app_commands_(std::move(app_commands)), to_caller_(std::move(to_caller)) {
  for (auto& service : services) {
    const std::string name = service->name();
    // A second service under a taken name could never be reached; keeping it out of order_ also
    // keeps the first one from receiving the exit notification twice.
    if (services_.count(name) != 0) continue;
    order_.push_back(name);
    services_.emplace(name, std::move(service));
  }
}

Dispatcher::~Dispatcher() {
  // Queued jobs refer to this dispatcher: let them end first.
  for (auto& [name, service] : services_) {
    if (base::SerialExecutor* worker = service->worker()) worker->run_and_wait([] {});
  }
}

void Dispatcher::dispatch(const std::string& name, CommandArgs args, const Caller& caller,
                          Reply reply) {
  if (!starts_with(name, kServicePrefix)) {
    bool handled = false;
    auto replied = std::make_shared<bool>(false);
    const Reply once = [reply, replied](CommandResult result) {
      *replied = true;
      reply(std::move(result));
    };
    try {
      handled = app_commands_ && app_commands_(name, args, once);
    } catch (const std::exception& e) {
      // The table's contract is to answer or decline; an exception escaping it would otherwise
      // unwind through the UI loop. It may have answered before it threw.
      if (!*replied) reply(CommandResult::Error(failed_text(name, e.what())));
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

  if (closed_) {
    reply(CommandResult::Error(failed_text(command, "the application is shutting down")));
    return;
  }

  std::shared_ptr<Service> service = it->second;
  base::SerialExecutor* worker = service->worker();
  if (worker == nullptr) {
    reply(run_command(*service, command, args));
    return;
  }

  std::uint64_t call_id;
  {
    std::lock_guard<std::mutex> lock(waiting_->mutex);
    call_id = waiting_->next_call++;
    waiting_->replies.emplace(call_id, std::move(reply));
  }
  // The jobs reach the replies through a weak guard, not through the dispatcher: an answer that
  // arrives after the dispatcher has ended (a worker that outlived a bounded exit) is dropped.
  worker->submit([waiting = std::weak_ptr<Waiting>(waiting_), to_caller = to_caller_, service,
                  command, call_id, args = std::move(args)]() {
    CommandResult result = run_command(*service, command, args);
    if (!to_caller) {
      answer(waiting, call_id, std::move(result));
      return;
    }
    to_caller([waiting, call_id, result = std::move(result)]() mutable {
      answer(waiting, call_id, std::move(result));
    });
  });
}

void Dispatcher::answer(const std::weak_ptr<Waiting>& weak, std::uint64_t call_id,
                        CommandResult result) {
  const std::shared_ptr<Waiting> waiting = weak.lock();
  if (!waiting) return;
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(waiting->mutex);
    auto it = waiting->replies.find(call_id);
    if (it == waiting->replies.end()) return;
    reply = std::move(it->second);
    waiting->replies.erase(it);
  }
  reply(std::move(result));
}

void Dispatcher::close() {
  closed_ = true;
}

std::size_t Dispatcher::unanswered() const {
  std::lock_guard<std::mutex> lock(waiting_->mutex);
  return waiting_->replies.size();
}

std::string Dispatcher::notify_exit(const ExitWait& wait) {
  if (exited_) return {};
  exited_ = true;
  close();
  for (const auto& name : order_) {
    std::shared_ptr<Service> service = services_.at(name);
    base::SerialExecutor* worker = service->worker();
    if (worker == nullptr || worker->on_worker()) {
      service->on_exit();
      continue;
    }
    // The job owns what it uses: it may still be queued or running when a bounded wait gives up.
    auto turn = std::make_shared<ExitTurn>();
    worker->submit([service, turn, end = std::make_shared<ExitTurnEnd>(turn, to_caller_)] {
      try {
        service->on_exit();
      } catch (...) {
        std::lock_guard<std::mutex> lock(turn->mutex);
        turn->error = std::current_exception();
      }
    });
    const auto ended = [&turn] {
      std::lock_guard<std::mutex> lock(turn->mutex);
      return turn->ended;
    };
    if (!wait(ended)) return name;
    std::exception_ptr error;
    {
      std::lock_guard<std::mutex> lock(turn->mutex);
      error = turn->error;
    }
    if (error) std::rethrow_exception(error);
  }
  return {};
}

void Dispatcher::page_replaced(const std::string& window_label) {
  for (const auto& name : order_) {
    std::shared_ptr<Service> service = services_.at(name);
    if (base::SerialExecutor* worker = service->worker()) {
      worker->submit([service, window_label] { service->on_page_replaced(window_label); });
    } else {
      service->on_page_replaced(window_label);
    }
  }
}

}  // namespace veloria::ipc
