// Calls to services that run on a worker of their own: they are answered through the poster on
// the thread that dispatched them, in the order made, and the reply (which in the program holds
// WebKit objects) is called and released on that thread only. Here the "UI thread" is the test
// thread, and the poster is a queue the test runs by hand, so every step is visible.
#include "ipc/dispatcher.h"

#include "../exit_without_bound.h"
#include "../thread_probes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace veloria::ipc {
namespace {

using testing::Gate;
using testing::ReleaseLog;

using namespace std::chrono_literals;

constexpr auto kPatience = std::chrono::seconds(30);

const Caller kMain{"main", "main", ExecutionContext::kLocal};

// Every command of the services below, allowed for the main window.
AccessPolicy test_policy() {
  AccessPolicy policy;
  const Grant main_local{{"main"}, {}, ExecutionContext::kLocal};
  for (const char* service : {"slow", "slower", "quick", "quicker"}) {
    for (const char* command : {"echo", "boom", "missing"}) {
      policy.allowed[std::string("plugin:") + service + "|" + command] = {main_local};
    }
  }
  return policy;
}

// What the services did, on whichever thread, in the order it happened.
struct Event {
  std::string what;  // "slow|echo 3", "exit slow", ...
  std::thread::id thread;
};

class Journal {
 public:
  void add(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({std::move(what), std::this_thread::get_id()});
  }
  std::vector<Event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<std::string> whats() {
    std::vector<std::string> out;
    for (const Event& event : events()) out.push_back(event.what);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

// "echo" answers its `seq` argument, "boom" throws, anything else is not a command. With a
// worker it owns, every call and the exit notification run there.
class FakeService : public Service {
 public:
  FakeService(std::string name, Journal& journal, bool with_worker)
      : name_(std::move(name)), journal_(journal) {
    if (with_worker) worker_ = std::make_unique<base::SerialExecutor>("svc-" + name_);
  }
  // The worker ends before the members its jobs use.
  ~FakeService() override {
    if (worker_) worker_->shutdown();
  }

  const std::string& name() const override { return name_; }

  std::optional<CommandResult> handle(const std::string& command,
                                      const CommandArgs& args) override {
    if (command == "boom") {
      journal_.add(name_ + "|boom");
      throw std::runtime_error("disk gone");
    }
    if (command != "echo") return std::nullopt;
    const int seq = args.value.value("seq", -1);
    journal_.add(name_ + "|echo " + std::to_string(seq));
    return CommandResult::Ok(seq);
  }

  base::SerialExecutor* worker() override { return worker_.get(); }

  void on_exit() override { journal_.add("exit " + name_); }

  void on_page_replaced(const std::string& window_label) override {
    journal_.add("replaced " + window_label + " " + name_);
  }

  // Holds the worker until `gate` opens.
  void hold(Gate& gate) {
    worker_->submit([&gate] { gate.wait(); });
  }

 private:
  std::string name_;
  Journal& journal_;
  std::unique_ptr<base::SerialExecutor> worker_;
};

// The poster: jobs handed over by the workers wait here until the test thread runs them. With
// `hand_over`, the poster also waits until its job has been run, the way a worker would when the
// UI thread is quick: whatever the worker still holds of a call then outlives the answer.
class PostedJobs {
 public:
  explicit PostedJobs(bool hand_over = false) : hand_over_(hand_over) {}

  Poster poster() {
    return [this](std::function<void()> job) {
      std::unique_lock<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
      const std::size_t number = posted_++;
      if (hand_over_) ran_cv_.wait_for(lock, kPatience, [&] { return ran_ > number; });
    };
  }
  std::size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
  }
  // Waits until at least `count` jobs are queued; false when they do not come.
  bool wait_for(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Runs the oldest job on this thread and releases it; false when there is none.
  bool run_one() {
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (jobs_.empty()) return false;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
    job = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++ran_;
    }
    ran_cv_.notify_all();
    return true;
  }
  void run_all() {
    while (run_one()) {
    }
  }

 private:
  const bool hand_over_;
  std::mutex mutex_;
  std::condition_variable ran_cv_;
  std::deque<std::function<void()>> jobs_;
  std::size_t posted_ = 0;
  std::size_t ran_ = 0;
};

// The answers the test thread received, and on which threads; touched only where replies run,
// which must be the test thread (ThreadSanitizer reports it otherwise).
struct Answer {
  std::string call;
  bool ok;
  Json value;
  std::string error;
  std::thread::id thread;
};

CommandArgs seq_args(int seq) {
  CommandArgs args;
  args.value = {{"seq", seq}};
  return args;
}

class DispatcherWorkerTest : public ::testing::Test {
 protected:
  // Makes the call; its reply records the answer.
  void call(Dispatcher& dispatcher, const std::string& service, const std::string& command,
            int seq) {
    const std::string label = service + "|" + command + " " + std::to_string(seq);
    dispatcher.dispatch("plugin:" + service + "|" + command, seq_args(seq), kMain,
                        [this, label](CommandResult result) {
                          answers_.push_back({label, result.ok(), result.value(), result.error(),
                                              std::this_thread::get_id()});
                        });
  }

  const AccessPolicy policy_ = test_policy();
  const std::thread::id test_thread_ = std::this_thread::get_id();
  Journal journal_;
  PostedJobs posted_;
  std::vector<Answer> answers_;
};

TEST_F(DispatcherWorkerTest, WorkerAnswersComeThroughThePosterOnTheCallingThreadInOrder) {
  auto slow = std::make_shared<FakeService>("slow", journal_, true);
  auto quick = std::make_shared<FakeService>("quick", journal_, false);
  Dispatcher dispatcher(policy_, {slow, quick}, nullptr, posted_.poster());

  // Every fifth call goes to the inline service, every seventh fails on the worker.
  struct Expected {
    std::string call;
    bool ok;
    Json value;
    std::string error;
  };
  std::vector<Expected> worker_calls;
  std::vector<Expected> inline_calls;
  constexpr int kCalls = 300;
  for (int seq = 0; seq < kCalls; ++seq) {
    const std::string service = seq % 5 == 0 ? "quick" : "slow";
    const std::string command = seq % 7 == 0 ? "boom" : seq % 11 == 0 ? "missing" : "echo";
    const std::string label = service + "|" + command + " " + std::to_string(seq);
    Expected expected{label, command == "echo", command == "echo" ? Json(seq) : Json(nullptr), ""};
    if (command == "boom") expected.error = "Command boom failed: disk gone";
    if (command == "missing") expected.error = "Command missing not found";
    const std::size_t answered_before = answers_.size();
    call(dispatcher, service, command, seq);
    if (service == "quick") {
      // Answered before dispatch() returned.
      ASSERT_EQ(answers_.size(), answered_before + 1) << label;
      inline_calls.push_back(expected);
    } else {
      EXPECT_EQ(answers_.size(), answered_before) << label;
      worker_calls.push_back(expected);
    }
  }
  EXPECT_EQ(dispatcher.unanswered(), worker_calls.size());

  // The worker finishes every call but answers none of them itself.
  ASSERT_TRUE(posted_.wait_for(worker_calls.size()));
  EXPECT_EQ(answers_.size(), inline_calls.size());
  EXPECT_EQ(dispatcher.unanswered(), worker_calls.size());

  // Each posted job answers exactly the next call, on this thread.
  for (std::size_t i = 0; i < worker_calls.size(); ++i) {
    ASSERT_TRUE(posted_.run_one());
    EXPECT_EQ(dispatcher.unanswered(), worker_calls.size() - i - 1);
    ASSERT_EQ(answers_.size(), inline_calls.size() + i + 1);
    EXPECT_EQ(answers_.back().call, worker_calls[i].call);
  }
  EXPECT_FALSE(posted_.run_one());

  std::vector<Expected> expected = inline_calls;
  expected.insert(expected.end(), worker_calls.begin(), worker_calls.end());
  ASSERT_EQ(answers_.size(), expected.size());
  for (std::size_t i = 0; i < answers_.size(); ++i) {
    SCOPED_TRACE(expected[i].call);
    EXPECT_EQ(answers_[i].call, expected[i].call);
    EXPECT_EQ(answers_[i].ok, expected[i].ok);
    EXPECT_EQ(answers_[i].value, expected[i].value);
    EXPECT_EQ(answers_[i].error, expected[i].error);
    EXPECT_EQ(answers_[i].thread, test_thread_);
  }

  // The services saw their calls in the order made ("missing" never reaches the journal), the
  // worker service on one other thread and the inline one on this thread.
  std::vector<std::string> slow_seen;
  std::vector<std::string> quick_seen;
  std::thread::id slow_thread;
  for (const Event& event : journal_.events()) {
    const bool is_slow = event.what.rfind("slow|", 0) == 0;
    (is_slow ? slow_seen : quick_seen).push_back(event.what);
    if (is_slow) {
      if (slow_thread == std::thread::id()) slow_thread = event.thread;
      EXPECT_EQ(event.thread, slow_thread) << event.what;
    } else {
      EXPECT_EQ(event.thread, test_thread_) << event.what;
    }
  }
  EXPECT_NE(slow_thread, test_thread_);
  const auto journal_lines = [](const std::vector<Expected>& calls) {
    std::vector<std::string> lines;
    for (const Expected& c : calls) {
      if (c.call.find("|missing") == std::string::npos) {
        lines.push_back(c.call.rfind("|boom") != std::string::npos
                            ? c.call.substr(0, c.call.find(' '))
                            : c.call);
      }
    }
    return lines;
  };
  EXPECT_EQ(slow_seen, journal_lines(worker_calls));
  EXPECT_EQ(quick_seen, journal_lines(inline_calls));
}

// An answer handed to the poster may run after the dispatcher has ended (the program's exit gives
// up on its calls after a while): it then does nothing, and touches nothing of the dispatcher's
// (AddressSanitizer would tell).
TEST_F(DispatcherWorkerTest, AnAnswerPostedAfterTheDispatcherEndedIsDropped) {
  auto slow = std::make_shared<FakeService>("slow", journal_, true);
  {
    Dispatcher dispatcher(policy_, {slow}, nullptr, posted_.poster());
    call(dispatcher, "slow", "echo", 1);
    ASSERT_TRUE(posted_.wait_for(1));
    EXPECT_EQ(dispatcher.unanswered(), 1u);
  }
  posted_.run_all();
  EXPECT_TRUE(answers_.empty());
}

TEST_F(DispatcherWorkerTest, CloseRefusesLaterCallsAtOnceAndStillAnswersTheQueuedOnes) {
  auto slow = std::make_shared<FakeService>("slow", journal_, true);
  auto quick = std::make_shared<FakeService>("quick", journal_, false);
  Dispatcher dispatcher(policy_, {slow, quick}, nullptr, posted_.poster());

  Gate gate;
  slow->hold(gate);
  for (int seq = 0; seq < 5; ++seq) call(dispatcher, "slow", "echo", seq);
  dispatcher.close();

  const std::string refusal = "Command echo failed: the application is shutting down";
  for (const char* service : {"slow", "quick"}) {
    SCOPED_TRACE(service);
    const std::size_t before = answers_.size();
    call(dispatcher, service, "echo", 99);
    ASSERT_EQ(answers_.size(), before + 1);
    EXPECT_FALSE(answers_.back().ok);
    EXPECT_EQ(answers_.back().error, refusal);
    EXPECT_EQ(answers_.back().thread, test_thread_);
  }
  EXPECT_EQ(dispatcher.unanswered(), 5u);

  gate.open();
  ASSERT_TRUE(posted_.wait_for(5));
  posted_.run_all();
  EXPECT_EQ(dispatcher.unanswered(), 0u);
  ASSERT_EQ(answers_.size(), 7u);
  for (int seq = 0; seq < 5; ++seq) {
    const Answer& answer = answers_[2 + seq];
    EXPECT_EQ(answer.call, "slow|echo " + std::to_string(seq));
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, Json(seq));
    EXPECT_EQ(answer.thread, test_thread_);
  }
  // The refused calls never reached a service.
  EXPECT_EQ(journal_.whats(), (std::vector<std::string>{"slow|echo 0", "slow|echo 1", "slow|echo 2",
                                                        "slow|echo 3", "slow|echo 4"}));
}

TEST_F(DispatcherWorkerTest, ExitNotificationRunsOnEachWorkerAfterItsCallsInRegistrationOrder) {
  // Registered out of alphabetical order, workers and inline services mixed.
  std::vector<std::shared_ptr<FakeService>> services = {
      std::make_shared<FakeService>("slower", journal_, true),
      std::make_shared<FakeService>("quicker", journal_, false),
      std::make_shared<FakeService>("slow", journal_, true),
      std::make_shared<FakeService>("quick", journal_, false),
  };
  Dispatcher dispatcher(policy_, {services.begin(), services.end()}, nullptr, posted_.poster());

  constexpr int kPerWorker = 40;
  for (int seq = 0; seq < kPerWorker; ++seq) {
    call(dispatcher, "slow", "echo", seq);
    call(dispatcher, "slower", "echo", seq);
  }
  veloria::testing::notify_exit_without_bound(dispatcher);

  // Each worker service's calls all come before its exit, and the exits in registration order.
  const std::vector<Event> events = journal_.events();
  std::vector<std::string> exits;
  std::map<std::string, std::thread::id> call_thread;
  std::map<std::string, int> calls_before_exit;
  for (const Event& event : events) {
    if (event.what.rfind("exit ", 0) == 0) {
      const std::string service = event.what.substr(5);
      exits.push_back(service);
      const bool has_worker = service.rfind("slow", 0) == 0;
      if (has_worker) {
        EXPECT_EQ(event.thread, call_thread[service]) << event.what;
        EXPECT_NE(event.thread, test_thread_) << event.what;
      } else {
        EXPECT_EQ(event.thread, test_thread_) << event.what;
      }
      EXPECT_EQ(calls_before_exit[service], has_worker ? kPerWorker : 0) << event.what;
    } else {
      const std::string service = event.what.substr(0, event.what.find('|'));
      call_thread[service] = event.thread;
      ++calls_before_exit[service];
    }
  }
  EXPECT_EQ(exits, (std::vector<std::string>{"slower", "quicker", "slow", "quick"}));
  EXPECT_NE(call_thread["slow"], call_thread["slower"]);

  // The answers were posted, not given on the workers; they come once the test thread runs them.
  EXPECT_TRUE(answers_.empty());
  EXPECT_EQ(dispatcher.unanswered(), std::size_t{2 * kPerWorker});
  posted_.run_all();
  EXPECT_EQ(dispatcher.unanswered(), 0u);
  EXPECT_EQ(answers_.size(), std::size_t{2 * kPerWorker});
  for (const Answer& answer : answers_) EXPECT_TRUE(answer.ok) << answer.call;
}

TEST_F(DispatcherWorkerTest, AnExitWaitThatGivesUpNamesTheHeldServiceAndNotifiesNoneAfterIt) {
  auto quick = std::make_shared<FakeService>("quick", journal_, false);
  auto slow = std::make_shared<FakeService>("slow", journal_, true);
  auto slower = std::make_shared<FakeService>("slower", journal_, true);
  Dispatcher dispatcher(policy_, {quick, slow, slower}, nullptr, posted_.poster());

  // The held worker stands for one stuck in a service: its call and its exit wait behind it.
  Gate gate;
  slow->hold(gate);
  call(dispatcher, "slow", "echo", 1);
  int waits = 0;
  const std::string unfinished = dispatcher.notify_exit([&](const std::function<bool()>& ended) {
    ++waits;
    return ended();  // gives up at once
  });
  EXPECT_EQ(unfinished, "slow");
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(journal_.whats(), (std::vector<std::string>{"exit quick"}));
  EXPECT_EQ(dispatcher.unanswered(), 1u);
  // Runs once, even after giving up.
  EXPECT_EQ(dispatcher.notify_exit([&](const std::function<bool()>&) {
    ++waits;
    return false;
  }),
            "");
  EXPECT_EQ(waits, 1);

  // The worker, once free, still runs the call and then the exit it was given; the service
  // after it never hears of the exit.
  gate.open();
  ASSERT_TRUE(posted_.wait_for(2));  // the answer, then the wake-up for the ended exit
  posted_.run_all();
  EXPECT_EQ(dispatcher.unanswered(), 0u);
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].value, Json(1));
  ASSERT_TRUE(slower->worker()->run_and_wait([] {}));
  EXPECT_EQ(journal_.whats(), (std::vector<std::string>{"exit quick", "slow|echo 1", "exit slow"}));
}

TEST_F(DispatcherWorkerTest, AnExitWaitThatRunsThePostedJobsIsWokenWhenEachExitEnds) {
  auto slower = std::make_shared<FakeService>("slower", journal_, true);
  auto quick = std::make_shared<FakeService>("quick", journal_, false);
  auto slow = std::make_shared<FakeService>("slow", journal_, true);
  Dispatcher dispatcher(policy_, {slower, quick, slow}, nullptr, posted_.poster());

  // Each worker is held until its exit is waited for; no call is made, so the only job posted
  // afterwards is the one for the ended exit.
  Gate slower_gate;
  Gate slow_gate;
  slower->hold(slower_gate);
  slow->hold(slow_gate);
  // Waits as the UI thread does: it sleeps until a job is posted and then runs what came. Were
  // no job posted when an exit ends, it would sleep on and give up.
  int waits = 0;
  const std::string unfinished = dispatcher.notify_exit([&](const std::function<bool()>& ended) {
    ++waits;
    EXPECT_FALSE(ended());
    (waits == 1 ? slower_gate : slow_gate).open();
    while (!ended()) {
      if (!posted_.wait_for(1)) return false;
      posted_.run_all();
    }
    return true;
  });
  EXPECT_EQ(unfinished, "");
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(journal_.whats(), (std::vector<std::string>{"exit slower", "exit quick", "exit slow"}));
}

TEST_F(DispatcherWorkerTest, ExitNotificationPassesOverAWorkerAlreadyShutDown) {
  auto slow = std::make_shared<FakeService>("slow", journal_, true);
  auto quick = std::make_shared<FakeService>("quick", journal_, false);
  Dispatcher dispatcher(policy_, {slow, quick}, nullptr, posted_.poster());

  // A worker that was shut down drops the exit's job unrun; nobody may wait for it for ever.
  slow->worker()->shutdown();
  veloria::testing::notify_exit_without_bound(dispatcher);
  EXPECT_EQ(journal_.whats(), (std::vector<std::string>{"exit quick"}));
}

TEST_F(DispatcherWorkerTest, PageReplacedReachesEachServiceAfterTheCallsQueuedBeforeIt) {
  auto slow = std::make_shared<FakeService>("slow", journal_, true);
  auto quick = std::make_shared<FakeService>("quick", journal_, false);
  Dispatcher dispatcher(policy_, {slow, quick}, nullptr, posted_.poster());

  // The worker is held, so the notice finds calls of the old page still queued.
  Gate gate;
  slow->hold(gate);
  call(dispatcher, "slow", "echo", 1);
  call(dispatcher, "slow", "echo", 2);
  dispatcher.page_replaced("main");
  call(dispatcher, "slow", "echo", 3);
  // The inline service hears of it at once, on the calling thread.
  EXPECT_EQ(journal_.whats(), (std::vector<std::string>{"replaced main quick"}));
  gate.open();
  ASSERT_TRUE(posted_.wait_for(3));

  const std::vector<Event> events = journal_.events();
  std::vector<std::string> whats;
  for (const Event& event : events) whats.push_back(event.what);
  EXPECT_EQ(whats, (std::vector<std::string>{"replaced main quick", "slow|echo 1", "slow|echo 2",
                                             "replaced main slow", "slow|echo 3"}));
  EXPECT_EQ(events[0].thread, test_thread_);
  EXPECT_NE(events[3].thread, test_thread_);
  EXPECT_EQ(events[3].thread, events[1].thread);
  posted_.run_all();
}

enum class Delivery {
  kHandOver,  // each answer runs on the test thread while its worker waits
  kDropped,   // the poster drops the answers on the worker, as a closed UI queue does
};

struct ReleaseCase {
  const char* what;
  const char* command;
  Delivery delivery;
};

TEST_F(DispatcherWorkerTest, RepliesAreReleasedOnTheCallingThreadOnly) {
  const std::vector<ReleaseCase> cases = {
      {"answered", "echo", Delivery::kHandOver},
      {"the service threw", "boom", Delivery::kHandOver},
      {"no such command", "missing", Delivery::kHandOver},
      {"the answers were dropped", "echo", Delivery::kDropped},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool answered = c.delivery == Delivery::kHandOver;
    ReleaseLog log;
    constexpr int kCalls = 50;
    int replies = 0;
    {
      auto slow = std::make_shared<FakeService>("slow", journal_, true);
      PostedJobs posted(true);
      std::atomic<int> dropped{0};
      Poster poster = posted.poster();
      if (!answered) poster = [&dropped](std::function<void()>) { ++dropped; };
      Dispatcher dispatcher(policy_, {slow}, nullptr, poster);
      for (int seq = 0; seq < kCalls; ++seq) {
        dispatcher.dispatch(std::string("plugin:slow|") + c.command, seq_args(seq), kMain,
                            [token = log.token(), &replies](CommandResult) { ++replies; });
      }
      if (answered) {
        for (int i = 0; i < kCalls; ++i) {
          ASSERT_TRUE(posted.wait_for(1));
          posted.run_one();
        }
      }
      ASSERT_TRUE(slow->worker()->run_and_wait([] {}));
      EXPECT_EQ(dropped.load(), answered ? 0 : kCalls);
      EXPECT_EQ(dispatcher.unanswered(), answered ? 0u : std::size_t{kCalls});
      // The workers are done with every call: whatever they held of one is gone.
      EXPECT_EQ(log.released_on().size(), answered ? std::size_t{kCalls} : 0u);
    }
    EXPECT_EQ(replies, answered ? kCalls : 0);
    const std::vector<std::thread::id> released = log.released_on();
    EXPECT_EQ(released.size(), std::size_t{kCalls});
    for (const std::thread::id& id : released) EXPECT_EQ(id, test_thread_);
  }
}

}  // namespace
}  // namespace veloria::ipc
