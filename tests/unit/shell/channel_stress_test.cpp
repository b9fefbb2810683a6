// The command path of the program under load, threads and all, without a window: the test thread
// is the UI thread running the default main context; a dispatcher posts the workers' answers to a
// UI queue; the real store answers on its own worker and its change events cross to the UI thread
// through the same queue; two services answer inline and one more on a worker of its own.
// Built with ThreadSanitizer too, where any unsynchronised hand-over fails it.
#include "../exit_without_bound.h"
#include "../store/store_test_support.h"
#include "ipc/dispatcher.h"
#include "main_loop.h"
#include "shell/ui_queue.h"
#include "shell/ui_thread.h"
#include "store/store_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veloria::shell {
namespace {

using ipc::CommandArgs;
using ipc::CommandResult;
using ipc::Json;

const ipc::Caller kMain{"main", "main", ipc::ExecutionContext::kLocal};

ipc::AccessPolicy stress_policy() {
  ipc::AccessPolicy policy;
  const ipc::Grant main_local{{"main"}, {}, ipc::ExecutionContext::kLocal};
  for (const char* name : {"plugin:store|load", "plugin:store|set", "plugin:store|get",
                           "plugin:store|has", "plugin:store|delete", "plugin:store|save",
                           "plugin:counter|add", "plugin:echo|echo", "plugin:ticker|tick"}) {
    policy.allowed[name] = {main_local};
  }
  return policy;
}

// "counter|add {n}" answers the running total; inline.
class CounterService : public ipc::Service {
 public:
  const std::string& name() const override { return name_; }
  std::optional<CommandResult> handle(const std::string& command,
                                      const CommandArgs& args) override {
    if (command != "add") return std::nullopt;
    total_ += args.value.at("n").get<long long>();
    return CommandResult::Ok(total_);
  }

 private:
  const std::string name_ = "counter";
  long long total_ = 0;
};

// "echo|echo" answers its arguments; inline.
class EchoService : public ipc::Service {
 public:
  const std::string& name() const override { return name_; }
  std::optional<CommandResult> handle(const std::string& command,
                                      const CommandArgs& args) override {
    if (command != "echo") return std::nullopt;
    return CommandResult::Ok(args.value);
  }

 private:
  const std::string name_ = "echo";
};

// "ticker|tick {seq}" answers seq on a worker of its own, which it also keeps a list on.
class TickerService : public ipc::Service {
 public:
  ~TickerService() override { worker_.shutdown(); }
  const std::string& name() const override { return name_; }
  std::optional<CommandResult> handle(const std::string& command,
                                      const CommandArgs& args) override {
    if (command != "tick") return std::nullopt;
    ticks_.push_back(args.value.at("seq").get<int>());
    return CommandResult::Ok(ticks_.back());
  }
  base::SerialExecutor* worker() override { return &worker_; }
  void on_exit() override { exit_saw_ = ticks_.size(); }
  // Read after the exit notification, which waits for the worker.
  std::size_t exit_saw() const { return exit_saw_; }

 private:
  const std::string name_ = "ticker";
  std::vector<int> ticks_;
  std::size_t exit_saw_ = 0;
  base::SerialExecutor worker_{"svc-ticker"};
};

struct Call {
  std::string name;
  Json args;
  Json expected;
  // The worker that answers it, in the order of the calls made to that worker; empty for an
  // inline service.
  std::string worker;
};

struct ChangeEvent {
  std::string key;
  Json value;
  bool exists;
  bool operator==(const ChangeEvent& other) const {
    return key == other.key && value == other.value && exists == other.exists;
  }
};

void PrintTo(const ChangeEvent& event, std::ostream* out) {
  *out << event.key << "=" << event.value << (event.exists ? "" : " (removed)");
}

TEST(ChannelStress, ThousandsOfMixedCallsAreAnsweredOnceOnTheUiThreadInOrder) {
  mark_ui_thread();
  veloria::testing::TempDir dir;
  const std::string config = dir / "config";
  const std::string file = config + "/stress.json";
  const ipc::AccessPolicy policy = stress_policy();

  UiQueue ui;
  // Touched only by jobs of the UI queue, so only on the UI thread.
  std::vector<ChangeEvent> events;
  int events_off_ui_thread = 0;
  auto store = std::make_shared<store::StoreService>(
      std::make_shared<ipc::ResourceTable>(), [config] { return config; },
      [&](const std::string& event, const Json& payload) {
        if (event != store::kChangeEvent) return;
        ui.post([&, payload] {
          if (!on_ui_thread()) ++events_off_ui_thread;
          events.push_back({payload.at("key").get<std::string>(), payload.at("value"),
                            payload.at("exists").get<bool>()});
        });
      });
  auto ticker = std::make_shared<TickerService>();
  ipc::Dispatcher dispatcher(
      policy, {store, std::make_shared<CounterService>(), std::make_shared<EchoService>(), ticker},
      nullptr, [&ui](std::function<void()> job) { ui.post(std::move(job)); });

  // What each reply saw; touched only by replies.
  std::vector<int> replies;
  std::vector<std::optional<CommandResult>> results;
  std::map<std::string, std::vector<std::size_t>> answer_order;  // by worker
  int replies_off_ui_thread = 0;
  const auto dispatch = [&](const Call& call) {
    const std::size_t index = replies.size();
    replies.push_back(0);
    results.emplace_back();
    CommandArgs args;
    args.value = call.args;
    dispatcher.dispatch(call.name, std::move(args), kMain,
                        [&, index, worker = call.worker](CommandResult result) {
                          if (!on_ui_thread()) ++replies_off_ui_thread;
                          ++replies[index];
                          results[index] = std::move(result);
                          if (!worker.empty()) answer_order[worker].push_back(index);
                        });
  };
  // Whatever the way out, queued jobs run before what they refer to ends.
  struct CloseQueue {
    UiQueue& ui;
    ~CloseQueue() { ui.close(); }
  } close_queue{ui};

  // The page loads the store first and uses its handle once it has it.
  dispatch(
      {"plugin:store|load", {{"path", "stress.json"}, {"options", {{"autoSave", 1}}}}, {}, ""});
  ASSERT_TRUE(testing::iterate_until([&] { return dispatcher.unanswered() == 0; }));
  ASSERT_TRUE(results[0] && results[0]->ok()) << (results[0] ? results[0]->error() : "no answer");
  const Json rid = results[0]->value();

  // The calls, with the answers a store kept in call order gives; `model` is that store.
  constexpr int kCalls = 4000;
  std::map<std::string, Json> model;
  std::vector<ChangeEvent> expected_events;
  std::vector<Call> calls;
  const auto add = [&calls](std::string name, Json args, Json expected) {
    std::string worker;
    for (const char* name_of_worker : {"store", "ticker"}) {
      if (name.rfind(std::string("plugin:") + name_of_worker + "|", 0) == 0)
        worker = name_of_worker;
    }
    calls.push_back({std::move(name), std::move(args), std::move(expected), std::move(worker)});
  };
  long long total = 0;
  for (int i = 0; i < kCalls; ++i) {
    const std::string key = "k" + std::to_string(i % 7);
    const std::string other_key = "k" + std::to_string((i / 3) % 7);
    switch (i % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
        add("plugin:store|set", {{"rid", rid}, {"key", key}, {"value", i}}, nullptr);
        model[key] = i;
        expected_events.push_back({key, i, true});
        break;
      case 4:
      case 5: {
        auto it = model.find(other_key);
        add("plugin:store|get", {{"rid", rid}, {"key", other_key}},
            it == model.end() ? Json::array({nullptr, false}) : Json::array({it->second, true}));
        break;
      }
      case 6:
        total += i;
        add("plugin:counter|add", {{"n", i}}, total);
        break;
      case 7:
        add("plugin:echo|echo", {{"seq", i}}, {{"seq", i}});
        break;
      case 8:
        add("plugin:ticker|tick", {{"seq", i}}, i);
        break;
      default:
        if (i % 50 == 9) {
          add("plugin:store|save", {{"rid", rid}}, nullptr);
        } else if (i % 50 == 19) {
          const bool held = model.erase(other_key) == 1;
          add("plugin:store|delete", {{"rid", rid}, {"key", other_key}}, held);
          if (held) expected_events.push_back({other_key, nullptr, false});
        } else {
          add("plugin:store|has", {{"rid", rid}, {"key", other_key}}, model.count(other_key) == 1);
        }
    }
  }

  // Dispatched in batches, with the main context running in between, so that answers and events
  // cross over while new calls go out.
  std::map<std::string, std::vector<std::size_t>> call_order;
  for (std::size_t start = 0; start < calls.size(); start += 64) {
    for (std::size_t i = start; i < std::min(calls.size(), start + 64); ++i) {
      if (!calls[i].worker.empty()) call_order[calls[i].worker].push_back(replies.size());
      dispatch(calls[i]);
    }
    testing::iterate_pending();
  }
  ASSERT_TRUE(testing::iterate_until([&] { return dispatcher.unanswered() == 0; }));

  veloria::testing::notify_exit_without_bound(dispatcher);  // the store's exit save, on its worker
  ui.drain();

  EXPECT_EQ(replies_off_ui_thread, 0);
  EXPECT_EQ(events_off_ui_thread, 0);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::size_t index = i + 1;  // after the load
    SCOPED_TRACE(calls[i].name + " " + calls[i].args.dump());
    ASSERT_EQ(replies[index], 1);
    ASSERT_TRUE(results[index]->ok()) << results[index]->error();
    ASSERT_EQ(results[index]->value(), calls[i].expected);
  }
  // The store's and the ticker's answers came back in the order the calls were made.
  EXPECT_EQ(answer_order["store"], call_order["store"]);
  EXPECT_EQ(answer_order["ticker"], call_order["ticker"]);
  EXPECT_EQ(call_order["store"].size(), std::size_t{kCalls * 7 / 10});
  EXPECT_EQ(events, expected_events);
  EXPECT_EQ(ticker->exit_saw(), std::size_t{kCalls / 10});

  const std::optional<std::string> saved = store::testing::read_bytes(file);
  ASSERT_TRUE(saved.has_value()) << file;
  EXPECT_EQ(Json::parse(*saved), Json(model));
}

}  // namespace
}  // namespace veloria::shell
