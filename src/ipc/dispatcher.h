// Examines every command call from the page and hands it to the service or to the application
// command table that answers it.
#pragma once

#include "base/serial_executor.h"
#include "ipc/access_policy.h"
#include "ipc/command_args.h"
#include "ipc/command_result.h"
#include "ipc/service.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veloria::ipc {

// Receives the one answer of a call, on the thread that called dispatch() (the UI thread) when
// the dispatcher has a poster; without one, a worker's answer comes on the worker.
using Reply = std::function<void(CommandResult)>;

// Hands a job to the thread that calls dispatch(), to run there later in the order handed over.
// Thread-safe.
using Poster = std::function<void(std::function<void()>)>;

// The application command table: answers `name` through `reply` and returns true, or returns
// false without calling `reply` when it has no such command.
using AppCommandTable =
    std::function<bool(const std::string& name, const CommandArgs& args, const Reply& reply)>;

class Dispatcher {
 public:
  // `services` in registration order. `policy` must outlive the dispatcher. `to_caller` brings a
  // worker's answers back to the calling thread; when it is empty they are given on the worker.
  // Jobs handed to `to_caller` hold the dispatcher's replies weakly: run after the dispatcher has
  // ended, they do nothing.
  Dispatcher(const AccessPolicy& policy, std::vector<std::shared_ptr<Service>> services,
             AppCommandTable app_commands, Poster to_caller = nullptr);
  // Waits for the jobs already given to the services' workers.
  ~Dispatcher();

  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Called for every call, in the order the page made them, always on one thread (the UI thread).
  // Refusals, unknown services, application commands and commands of services without a worker
  // are answered before it returns; the other service commands are queued on the service's worker
  // and answered through `to_caller`. `reply` runs exactly once; a service command made after
  // close(), or whose service throws, is answered with "Command NAME failed: CAUSE".
  void dispatch(const std::string& name, CommandArgs args, const Caller& caller, Reply reply);

  // Stops taking service commands: later ones are answered at once with "the application is
  // shutting down". Calls already queued still run and are answered.
  void close();

  // The number of calls queued on workers and not answered yet. Thread-safe.
  std::size_t unanswered() const;

  // Waits for a service's exit notification on its worker: returns true once `ended()` holds, or
  // false when it gives up first. Called on the thread that called notify_exit(). With a poster,
  // the dispatcher posts an empty job whenever such a notification ends, so a waiter that runs the
  // posted jobs (the UI thread's main context) wakes up for it.
  using ExitWait = std::function<bool(const std::function<bool()>& ended)>;

  // The exit notification: close(), then on_exit() of every service in registration order, each
  // on its worker after the calls queued there or on the calling thread; a worker's turn is
  // waited for with `wait` before the next service's. Returns an empty string when every service
  // was notified and its on_exit() returned. When `wait` gives up, returns the name of the service
  // it gave up on and notifies none after it; that service's worker may then still run jobs that
  // refer to the dispatcher and the service, so the caller must destroy neither. Runs once; later
  // calls do nothing and return an empty string.
  std::string notify_exit(const ExitWait& wait);

  // Tells every service that the page of `window_label` was replaced (Service::on_page_replaced):
  // on its worker after the calls already queued there, or at once on the calling thread.
  void page_replaced(const std::string& window_label);

 private:
  // The replies of calls queued on workers, by call number. Kept here, on the calling thread's
  // side, so that a reply (and whatever it holds) is never moved to or released on a worker when
  // there is a poster.
  struct Waiting {
    std::mutex mutex;
    std::map<std::uint64_t, Reply> replies;
    std::uint64_t next_call = 0;
  };

  // Gives the answer of queued call `call_id` to its reply, unless the dispatcher has ended.
  static void answer(const std::weak_ptr<Waiting>& waiting, std::uint64_t call_id,
                     CommandResult result);

  const AccessPolicy& policy_;
  std::vector<std::string> order_;
  std::map<std::string, std::shared_ptr<Service>> services_;
  AppCommandTable app_commands_;
  Poster to_caller_;
  bool closed_ = false;
  bool exited_ = false;

  const std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
};

// The refusal text "Command NAME not allowed by ACL".
std::string not_allowed_text(const std::string& full_name);

}  // namespace veloria::ipc
