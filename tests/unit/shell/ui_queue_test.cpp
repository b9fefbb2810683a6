// The queue that brings the workers' answers and events to the UI thread: jobs run on the thread
// iterating the default main context, in each poster's order, once; closing runs what is queued
// and turns later jobs away. The test thread plays the UI thread.
#include "shell/ui_queue.h"

#include "main_loop.h"
#include "shell/ui_guard.h"
#include "shell/ui_thread.h"

#include <glib.h>
#include "../thread_probes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veloria::shell {
namespace {

using veloria::testing::ReleaseLog;

using testing::iterate_pending;
using testing::iterate_until;

class UiQueueTest : public ::testing::Test {
 protected:
  UiQueueTest() { mark_ui_thread(); }

  const std::thread::id ui_thread_ = std::this_thread::get_id();
  ReleaseLog releases_;
};

TEST_F(UiQueueTest, JobsFromManyThreadsRunOnceOnTheUiThreadInEachPostersOrder) {
  constexpr int kThreads = 4;
  constexpr int kJobs = 1000;
  UiQueue ui;
  // Only jobs touch these, so only the UI thread does.
  std::vector<std::vector<int>> seen(kThreads);
  int ran = 0;
  int off_ui_thread = 0;

  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kJobs; ++i) {
        ui.post([&, t, i, token = releases_.token()] {
          seen[t].push_back(i);
          ++ran;
          if (std::this_thread::get_id() != ui_thread_) ++off_ui_thread;
        });
      }
    });
  }
  // The UI thread runs jobs while they are still being posted.
  const bool all_ran = iterate_until([&] { return ran == kThreads * kJobs; });
  for (auto& poster : posters) poster.join();
  ASSERT_TRUE(all_ran) << ran << " jobs ran";
  iterate_pending();

  EXPECT_EQ(ran, kThreads * kJobs);  // none twice
  EXPECT_EQ(off_ui_thread, 0);
  std::vector<int> expected(kJobs);
  for (int i = 0; i < kJobs; ++i) expected[i] = i;
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], expected) << "poster " << t;
  const std::vector<std::thread::id> released = releases_.released_on();
  EXPECT_EQ(released.size(), std::size_t{kThreads * kJobs});
  for (const std::thread::id& id : released) ASSERT_EQ(id, ui_thread_);
}

TEST_F(UiQueueTest, DrainRunsWhatIsQueuedAndWhatThoseJobsQueue) {
  UiQueue ui;
  std::vector<std::string> ran;
  std::thread worker([&ui, &ran] {
    for (const char* name : {"a", "b"}) {
      ui.post([&ran, name] { ran.push_back(name); });
    }
  });
  worker.join();
  ui.post([&ui, &ran] {
    ran.push_back("c");
    ui.post([&ran] { ran.push_back("posted by c"); });
  });
  ui.post([&ran] { ran.push_back("d"); });

  ui.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "d", "posted by c"}));
  // Nothing is left for the main context to run again.
  iterate_pending();
  EXPECT_EQ(ran.size(), 5u);
}

// Whether the queue still has its source on the default main context.
bool attached(UiQueue& ui) {
  return g_main_context_find_source_by_user_data(nullptr, &ui) != nullptr;
}

struct EndCase {
  const char* what;
  bool destroy;  // end with the destructor instead of close()
};

TEST_F(UiQueueTest, EndingRunsTheQueuedJobsThenTurnsLaterOnesAwayUnrun) {
  for (const EndCase& c : {EndCase{"close", false}, EndCase{"destructor", true}}) {
    SCOPED_TRACE(c.what);
    ReleaseLog releases;
    std::vector<std::string> ran;
    auto ui = std::make_unique<UiQueue>();
    ASSERT_TRUE(attached(*ui));
    UiQueue* const address = ui.get();
    std::thread worker([&] {
      for (const char* name : {"a", "b", "c"}) {
        ui->post([&ran, name, token = releases.token()] { ran.push_back(name); });
      }
    });
    worker.join();

    if (c.destroy) {
      ui.reset();
    } else {
      ui->close();
    }
    // Run there and then, not left for the main context.
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(g_main_context_find_source_by_user_data(nullptr, address), nullptr);
    EXPECT_EQ(releases.released_on(), std::vector<std::thread::id>(3, ui_thread_));
    if (c.destroy) continue;

    // A late job, from a worker or from the UI thread, is released at once where it was posted.
    std::thread::id late_poster;
    std::size_t released_before_post = 0;
    std::size_t released_after_post = 0;
    std::thread late([&] {
      late_poster = std::this_thread::get_id();
      released_before_post = releases.released_on().size();
      ui->post([&ran, token = releases.token()] { ran.push_back("late from a worker"); });
      released_after_post = releases.released_on().size();
    });
    late.join();
    EXPECT_EQ(released_after_post, released_before_post + 1);
    EXPECT_EQ(releases.released_on().back(), late_poster);
    ui->post([&ran] { ran.push_back("late from the UI thread"); });
    ui->drain();
    ui->close();  // a second close does nothing
    iterate_pending();
    EXPECT_EQ(ran.size(), 3u);
  }
}

// The way an object hands itself to jobs posted from other threads: a job that runs after the
// object has ended finds it gone instead of touching freed memory (AddressSanitizer would tell).
TEST_F(UiQueueTest, AJobForAnObjectThatHasEndedFindsItGone) {
  struct Listener {
    int heard = 0;
    UiGuard<Listener> guard{this};
  };
  UiQueue ui;
  auto kept = std::make_unique<Listener>();
  auto ended = std::make_unique<Listener>();
  int skipped = 0;
  auto post_to = [&](const Listener& listener) {
    std::thread([&ui, &skipped, weak = listener.guard.weak()] {
      ui.post([&skipped, weak] {
        if (Listener* self = UiGuard<Listener>::get(weak)) {
          ++self->heard;
        } else {
          ++skipped;
        }
      });
    }).join();
  };
  post_to(*kept);
  post_to(*ended);
  ended.reset();
  iterate_pending();
  ui.drain();
  EXPECT_EQ(kept->heard, 1);
  EXPECT_EQ(skipped, 1);
}

}  // namespace
}  // namespace veloria::shell
