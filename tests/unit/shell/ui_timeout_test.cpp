/*
 * Starts one-shot timers and then iterates the default main context, on which they fire, to check
 * that cancelling, destroying or restarting one drops its waiting call, and that a call may
 * restart or destroy its own timer.
 */
#include "shell/ui_timeout.h"

#include <gtest/gtest.h>

#include <memory>

namespace veloria::shell {
namespace {

using std::chrono::milliseconds;

// Runs the default main context for `span`.
void run_for(milliseconds span) {
  bool over = false;
  // Firing also wakes the blocking iteration below, and the loop ends only after that, so the
  // pointer to the local stays valid.
  g_timeout_add(
      static_cast<guint>(span.count()),
      [](gpointer over) -> gboolean {
        *static_cast<bool*>(over) = true;
        return G_SOURCE_REMOVE;
      },
      &over);
  while (!over) g_main_context_iteration(nullptr, TRUE);
}

TEST(UiTimeout, FiresOnceAfterItsDelay) {
  UiTimeout timeout;
  int fired = 0;
  timeout.start(milliseconds(10), [&] { ++fired; });
  EXPECT_TRUE(timeout.waiting());
  run_for(milliseconds(100));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timeout.waiting());
}

TEST(UiTimeout, NeverFiresOnceCancelledOrGone) {
  int fired = 0;
  UiTimeout cancelled;
  cancelled.start(milliseconds(10), [&] { ++fired; });
  cancelled.cancel();
  EXPECT_FALSE(cancelled.waiting());
  {
    UiTimeout gone;
    gone.start(milliseconds(10), [&] { ++fired; });
  }
  run_for(milliseconds(100));
  EXPECT_EQ(fired, 0);
}

TEST(UiTimeout, AStartReplacesWhatWasWaiting) {
  UiTimeout timeout;
  int first = 0;
  int second = 0;
  timeout.start(milliseconds(10), [&] { ++first; });
  // The replaced call was due at 10 ms, well inside the 100 ms run, so it would show in `first` if
  // still waiting.
  timeout.start(milliseconds(20), [&] { ++second; });
  run_for(milliseconds(100));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(UiTimeout, ItsCallMayEndItsHolderOrStartItAgain) {
  // The holder ends inside the call (the sanitizer builds catch a touch of it afterwards).
  auto holder = std::make_unique<UiTimeout>();
  bool ended = false;
  holder->start(milliseconds(5), [&] {
    holder.reset();
    ended = true;
  });
  UiTimeout again;
  int fired = 0;
  std::function<void()> fire = [&] {
    // Calls 1 and 2 start the timer again and call 3 does not, so nothing is left waiting.
    if (++fired < 3) again.start(milliseconds(5), fire);
  };
  again.start(milliseconds(5), fire);
  run_for(milliseconds(200));
  EXPECT_TRUE(ended);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(again.waiting());
}

}  // namespace
}  // namespace veloria::shell
