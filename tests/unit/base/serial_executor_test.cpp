// The worker that services with blocking work run their calls on: one thread, started by the
// first job; submitted jobs in order; keyed delayed jobs; a shutdown that finishes the queue and
// refuses the rest. Waits are bounded but generous: the tests check order and counts, not speed.
#include "base/serial_executor.h"

#include "../thread_probes.h"
#include "system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veloria::base {
namespace {

using testing::Gate;

using namespace std::chrono_literals;

// Long enough that a job which should not have run by the end of a test cannot run by accident.
constexpr auto kNever = 60s;
// How long a test waits for something that must happen.
constexpr auto kPatience = 30s;

// The threads of this process whose name is `name`, as far as the system keeps names.
int threads_named(const std::string& name) {
  const std::size_t limit = veloria::testing::thread_name_limit();
  const std::string shown = limit ? name.substr(0, limit) : name;
  int count = 0;
  for (const std::string& thread : veloria::testing::thread_names()) count += thread == shown;
  return count;
}

// Polls `done` until it holds or kPatience has passed; returns its last value.
template <typename Pred>
bool eventually(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Records what ran, in order, from any thread.
class Trace {
 public:
  void add(std::string entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

TEST(SerialExecutor, StartsItsOneNamedThreadWithTheFirstJobAndEndsItAtShutdown) {
  // The name is longer than Linux allows: the thread gets its first 15 characters there.
  const std::string shown = "svc-startup-check";
  const std::string& name = shown;
  SerialExecutor executor(name);
  // Nothing that leaves no job to run starts the thread.
  EXPECT_FALSE(executor.on_worker());
  EXPECT_FALSE(executor.cancel(&executor));
  executor.cancel_all();
  EXPECT_EQ(threads_named(shown), 0);

  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) callers.emplace_back([&executor] { executor.submit([] {}); });
  for (auto& caller : callers) caller.join();
  // The worker names itself before it takes its first job.
  ASSERT_TRUE(executor.run_and_wait([] {}));
  EXPECT_EQ(threads_named(shown), 1);

  executor.shutdown();
  EXPECT_TRUE(eventually([&] { return threads_named(shown) == 0; }));
}

TEST(SerialExecutor, ADelayedJobAloneStartsTheThread) {
  SerialExecutor executor("svc-delay-start");
  EXPECT_EQ(threads_named("svc-delay-start"), 0);
  std::promise<std::thread::id> ran;
  executor.schedule(&executor, 0ms, [&ran] { ran.set_value(std::this_thread::get_id()); });
  std::future<std::thread::id> ran_on = ran.get_future();
  ASSERT_EQ(ran_on.wait_for(kPatience), std::future_status::ready);
  EXPECT_NE(ran_on.get(), std::this_thread::get_id());
  EXPECT_EQ(threads_named("svc-delay-start"), 1);
}

TEST(SerialExecutor, RunsEveryJobOnceOnItsWorkerInEachSubmittersOrder) {
  constexpr int kThreads = 4;
  constexpr int kJobs = 500;
  SerialExecutor executor("svc-order");
  // Only the worker touches these while jobs run; run_and_wait below orders the reads after.
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread::id> ran_on;
  int off_worker = 0;

  std::vector<std::thread> submitters;
  std::vector<std::thread::id> submitter_ids;
  for (int t = 0; t < kThreads; ++t) {
    submitters.emplace_back([&, t] {
      for (int i = 0; i < kJobs; ++i) {
        executor.submit([&, t, i] {
          seen[t].push_back(i);
          ran_on.push_back(std::this_thread::get_id());
          if (!executor.on_worker()) ++off_worker;
        });
      }
    });
    submitter_ids.push_back(submitters.back().get_id());
  }
  for (auto& submitter : submitters) submitter.join();
  ASSERT_TRUE(executor.run_and_wait([] {}));

  std::vector<int> expected(kJobs);
  for (int i = 0; i < kJobs; ++i) expected[i] = i;
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], expected) << "submitter " << t;
  ASSERT_EQ(ran_on.size(), std::size_t{kThreads * kJobs});
  for (const std::thread::id& id : ran_on) ASSERT_EQ(id, ran_on.front());
  EXPECT_NE(ran_on.front(), std::this_thread::get_id());
  for (const std::thread::id& id : submitter_ids) EXPECT_NE(ran_on.front(), id);
  EXPECT_EQ(off_worker, 0);
  EXPECT_FALSE(executor.on_worker());
}

TEST(SerialExecutor, RunAndWaitRunsAfterTheQueuedJobsAndInlineOnTheWorker) {
  SerialExecutor executor("svc-wait");
  Gate gate;
  Trace trace;
  executor.submit([&gate] { gate.wait(); });
  for (int i = 0; i < 20; ++i)
    executor.submit([&trace, i] { trace.add("job " + std::to_string(i)); });
  // On the worker, run_and_wait runs its job there and then; waiting for the queue would never
  // end, since the queue is waiting for this job.
  executor.submit([&] {
    trace.add("outer begins");
    const bool ran = executor.run_and_wait([&trace] { trace.add("inner"); });
    trace.add(ran ? "outer ends" : "inner refused");
  });

  std::thread opener([&gate] {
    std::this_thread::sleep_for(20ms);
    gate.open();
  });
  ASSERT_TRUE(executor.run_and_wait([&trace] { trace.add("waited for"); }));
  // Everything queued before it has run by the time run_and_wait returns.
  std::vector<std::string> entries = trace.entries();
  opener.join();

  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back("job " + std::to_string(i));
  for (const char* entry : {"outer begins", "inner", "outer ends", "waited for"}) {
    expected.push_back(entry);
  }
  EXPECT_EQ(entries, expected);
}

TEST(SerialExecutor, ANewerScheduleForAKeyReplacesThePendingJobAndRestartsItsDelay) {
  SerialExecutor executor("svc-replace");
  Trace trace;
  // The worker is held up while the jobs are armed, so none can fall due in between.
  Gate gate;
  executor.submit([&gate] { gate.wait(); });
  const int save_key = 0;
  const int other_key = 0;
  std::promise<void> last;
  executor.schedule(&save_key, 100ms, [&trace] { trace.add("first save"); });
  executor.schedule(&other_key, 400ms, [&trace] { trace.add("other"); });
  // Replaces "first save"; had it kept the old due time it would come before "other".
  executor.schedule(&save_key, 800ms, [&trace, &last] {
    trace.add("second save");
    last.set_value();
  });
  gate.open();
  ASSERT_EQ(last.get_future().wait_for(kPatience), std::future_status::ready);
  // Nothing is left to run: the replaced job is gone, not merely late.
  EXPECT_FALSE(executor.cancel(&save_key));
  EXPECT_FALSE(executor.cancel(&other_key));
  ASSERT_TRUE(executor.run_and_wait([] {}));
  EXPECT_EQ(trace.entries(), (std::vector<std::string>{"other", "second save"}));
}

TEST(SerialExecutor, DelayedJobsRunInDueOrderOnTheWorker) {
  SerialExecutor executor("svc-due");
  Trace trace;
  const int keys[3] = {};
  std::promise<void> last;
  // Armed latest-first and against the keys' order, so neither decides the order they run in.
  executor.schedule(&keys[0], 1500ms, [&trace, &last] {
    trace.add("1500");
    last.set_value();
  });
  executor.schedule(&keys[2], 500ms, [&trace, &executor] {
    trace.add(executor.on_worker() ? "500" : "500 off the worker");
  });
  executor.schedule(&keys[1], 0ms, [&trace] { trace.add("0"); });
  ASSERT_EQ(last.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(trace.entries(), (std::vector<std::string>{"0", "500", "1500"}));
}

TEST(SerialExecutor, CancelHandsBackThePendingJobUnrun) {
  SerialExecutor executor("svc-cancel");
  auto owned = std::make_shared<int>(0);
  std::atomic<int> runs{0};
  const int key = 0;
  const int other_key = 0;
  executor.schedule(&key, kNever, [owned, &runs] { ++runs; });
  std::function<void()> pending = executor.cancel(&key);
  ASSERT_TRUE(pending);
  EXPECT_EQ(owned.use_count(), 2);  // the executor kept no copy
  EXPECT_FALSE(executor.cancel(&key));
  EXPECT_FALSE(executor.cancel(&other_key));

  // The caller may now run it where it likes (the store runs a cancelled save at once).
  pending();
  EXPECT_EQ(runs.load(), 1);
  pending = nullptr;
  EXPECT_EQ(owned.use_count(), 1);
}

TEST(SerialExecutor, CancelAllDropsEveryPendingJobAndWhatItOwns) {
  SerialExecutor executor("svc-cancel-all");
  Gate gate;
  executor.submit([&gate] { gate.wait(); });
  auto owned = std::make_shared<int>(0);
  Trace trace;
  const int keys[3] = {};
  executor.schedule(&keys[0], 200ms, [owned, &trace] { trace.add("dropped 1"); });
  executor.schedule(&keys[1], kNever, [owned, &trace] { trace.add("dropped 2"); });
  executor.cancel_all();
  EXPECT_EQ(owned.use_count(), 1);

  // Due after the first dropped one would have been.
  std::promise<void> later;
  executor.schedule(&keys[2], 400ms, [&trace, &later] {
    trace.add("later");
    later.set_value();
  });
  gate.open();
  ASSERT_EQ(later.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(trace.entries(), std::vector<std::string>{"later"});
}

// A job submitted, scheduled or waited for after shutdown() is refused: it never runs and what it
// owns is released at once.
void expect_refused(SerialExecutor& executor, const char* when) {
  SCOPED_TRACE(when);
  auto owned = std::make_shared<int>(0);
  std::atomic<int> runs{0};
  executor.submit([owned, &runs] { ++runs; });
  EXPECT_EQ(owned.use_count(), 1);
  executor.schedule(owned.get(), 0ms, [owned, &runs] { ++runs; });
  EXPECT_EQ(owned.use_count(), 1);
  EXPECT_FALSE(executor.run_and_wait([&runs] { ++runs; }));
  EXPECT_EQ(runs.load(), 0);
}

TEST(SerialExecutor, ShutdownRunsTheQueuedJobsDropsTheDelayedOnesAndRefusesLaterOnes) {
  SerialExecutor executor("svc-shutdown");
  Gate gate;
  int ran = 0;  // worker only until shutdown() has joined it
  executor.submit([&gate] { gate.wait(); });
  for (int i = 0; i < 50; ++i) executor.submit([&ran] { ++ran; });
  auto delayed_owned = std::make_shared<int>(0);
  std::atomic<bool> delayed_ran{false};
  executor.schedule(&executor, kNever, [delayed_owned, &delayed_ran] { delayed_ran = true; });

  std::thread stopper([&executor] { executor.shutdown(); });
  // Wait until shutdown() has begun (a probe is refused), with the queue still held up, so that
  // the queued jobs are certainly finished by shutdown() and not before it.
  std::atomic<int> probes_run{0};
  const bool refusing = eventually([&] {
    auto probe = std::make_shared<int>(0);
    executor.submit([probe, &probes_run] { ++probes_run; });
    return probe.use_count() == 1;
  });
  if (refusing) expect_refused(executor, "while the queue finishes");
  gate.open();
  stopper.join();
  ASSERT_TRUE(refusing);

  EXPECT_EQ(ran, 50);
  EXPECT_FALSE(delayed_ran.load());
  EXPECT_EQ(delayed_owned.use_count(), 1);
  expect_refused(executor, "after the join");
  executor.shutdown();  // a second shutdown does nothing
}

// The jobs shutdown() finishes are still run by the worker, and a job there can still use
// run_and_wait inline (the store's exit work does), instead of being refused as a late caller.
TEST(SerialExecutor, JobsFinishedByShutdownStillKnowTheyAreOnTheWorker) {
  SerialExecutor executor("svc-drain");
  Gate gate;
  Trace trace;
  executor.submit([&gate] { gate.wait(); });
  executor.submit([&] {
    trace.add(executor.on_worker() ? "on the worker" : "not on the worker");
    const bool ran = executor.run_and_wait([&trace] { trace.add("inner"); });
    trace.add(ran ? "inner ran" : "inner refused");
  });
  std::thread stopper([&executor] { executor.shutdown(); });
  const bool refusing = eventually([&] {
    auto probe = std::make_shared<int>(0);
    executor.submit([probe] {});
    return probe.use_count() == 1;
  });
  gate.open();
  stopper.join();
  ASSERT_TRUE(refusing);
  EXPECT_EQ(trace.entries(), (std::vector<std::string>{"on the worker", "inner", "inner ran"}));
}

TEST(SerialExecutor, ShutdownFromOwnJobStopsAcceptingButFinishesTheQueue) {
  Trace trace;
  {
    SerialExecutor executor("svc-self-stop");
    Gate gate;
    executor.submit([&gate] { gate.wait(); });
    executor.submit([&] {
      executor.shutdown();  // must not wait for itself
      executor.submit([&trace] { trace.add("submitted after shutdown"); });
      trace.add("stopper");
    });
    executor.submit([&trace] { trace.add("queued before shutdown"); });
    gate.open();
  }  // the destructor joins
  EXPECT_EQ(trace.entries(), (std::vector<std::string>{"stopper", "queued before shutdown"}));
}

}  // namespace
}  // namespace veloria::base
