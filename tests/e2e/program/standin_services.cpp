// Stand-ins for services that misbehave, run only by the end-to-end tests' build of the program
// (program/main.cpp).
//
// "hang": `wait` never returns, so the call is never answered and the service's worker is stuck
// for good, as an opener waiting for a program that does not start, or a store on a hung file
// system, would be. Its exit notification queues behind that call and never runs either.
#include "standin_services.h"

#include "base/serial_executor.h"
#include "ipc/access_policy.h"
#include "ipc/service.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace veloria::e2e {
namespace {

class HangService : public ipc::Service {
 public:
  // Lets a waiting call go, so that the worker can end; only reached when the program ends the
  // normal way, that is when no call was ever made.
  ~HangService() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
    worker_.shutdown();
  }

  const std::string& name() const override { return name_; }

  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs&) override {
    if (command != "wait") return std::nullopt;
    std::unique_lock<std::mutex> lock(mutex_);
    released_cv_.wait(lock, [this] { return released_; });
    return ipc::CommandResult::Ok();
  }

  base::SerialExecutor* worker() override { return &worker_; }

 private:
  const std::string name_ = "hang";
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  base::SerialExecutor worker_{"svc-hang"};
};

}  // namespace

app::ExtraServices standin_services() {
  app::ExtraServices standins;
  standins.services.push_back(std::make_shared<HangService>());
  standins.allowed["plugin:hang|wait"] = {ipc::Grant{{"main"}, {}, ipc::ExecutionContext::kLocal}};
  return standins;
}

}  // namespace veloria::e2e
