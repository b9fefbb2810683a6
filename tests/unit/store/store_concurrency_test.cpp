// Several callers send un-awaited set and save requests through the real dispatcher, the way the
// page's power toggle does; each save must hold every set its caller sent before it.
#include "../exit_without_bound.h"
#include "app/policy_table.h"
#include "ipc/dispatcher.h"
#include "store/settings_format.h"
#include "store/store_service.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace veloria::store {
namespace {

using ipc::CommandArgs;
using ipc::CommandResult;
using testing::read_bytes;
using testing::TempDir;

TEST(StoreConcurrency, EachSaveHoldsEverySetItsCallerSentBeforeIt) {
  constexpr int kCallers = 4;
  constexpr int kRounds = 60;
  TempDir dir;
  const std::string file = dir / "config/store.json";
  auto table = std::make_shared<ipc::ResourceTable>();
  auto service = std::make_shared<StoreService>(
      table, [&] { return std::optional<std::string>(dir / "config"); }, nullptr);
  ipc::Dispatcher dispatcher(app::program_policy(), {service}, nullptr);
  const ipc::Caller caller{"main", "main", ipc::ExecutionContext::kLocal};

  auto send = [&](const std::string& command, Json args, ipc::Reply reply) {
    CommandArgs request;
    request.value = std::move(args);
    dispatcher.dispatch("plugin:store|" + command, std::move(request), caller, std::move(reply));
  };

  std::promise<CommandResult> opened;
  send("load", {{"path", "store.json"}, {"options", {{"autoSave", false}}}},
       [&](CommandResult result) { opened.set_value(std::move(result)); });
  const CommandResult load = opened.get_future().get();
  ASSERT_TRUE(load.ok()) << load.error();
  const std::uint32_t rid = load.value().get<std::uint32_t>();

  std::mutex mutex;
  std::condition_variable all_answered;
  std::vector<std::string> problems;
  int outstanding = 0;
  auto problem = [&](std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    problems.push_back(std::move(text));
  };
  auto answered = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    if (--outstanding == 0) all_answered.notify_all();
  };

  std::atomic<bool> done{false};
  std::atomic<int> snapshots{0};
  // Windows does not replace a file while a reader holds it without sharing its deletion, as this
  // reader does; the save tries again for a second. A reader that never let go would refuse every
  // save there, so on Windows it pauses between reads, as any real reader does.
  const bool pause_between_reads = testing::on_windows();
  std::thread reader([&] {
    while (!done) {
      std::optional<std::string> bytes = read_bytes(file);
      if (pause_between_reads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!bytes) continue;  // before the first save
      ++snapshots;
      if (!decode_settings(*bytes)) problem("torn file: " + *bytes);
    }
  });

  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      const std::string key = "caller" + std::to_string(c);
      for (int round = 1; round <= kRounds; ++round) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          outstanding += 2;
        }
        send("set", {{"rid", rid}, {"key", key}, {"value", round}}, [&](CommandResult result) {
          if (!result.ok()) problem("set failed: " + result.error());
          answered();
        });
        // The reply runs on the service's worker before its next request, so the file read here
        // is the one this save wrote.
        send("save", {{"rid", rid}}, [&, key, round](CommandResult result) {
          if (!result.ok()) {
            problem("save failed: " + result.error());
          } else {
            std::optional<Entries> written = decode_settings(read_bytes(file).value_or(""));
            if (!written) {
              problem("unreadable after save");
            } else if (written->count(key) == 0 || written->at(key) != round) {
              problem(key + " should be " + std::to_string(round) + " in " + Json(*written).dump());
            }
          }
          answered();
        });
      }
    });
  }
  for (auto& thread : callers) thread.join();
  {
    std::unique_lock<std::mutex> lock(mutex);
    all_answered.wait(lock, [&] { return outstanding == 0; });
  }
  done = true;
  reader.join();

  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
  EXPECT_GT(snapshots.load(), 0);
  veloria::testing::notify_exit_without_bound(dispatcher);
  std::optional<Entries> last = decode_settings(read_bytes(file).value_or(""));
  ASSERT_TRUE(last.has_value());
  for (int c = 0; c < kCallers; ++c) EXPECT_EQ(last->at("caller" + std::to_string(c)), kRounds);
}

}  // namespace
}  // namespace veloria::store
