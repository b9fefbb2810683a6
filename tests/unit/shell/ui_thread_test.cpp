// The UI-thread mark and its check: work that reaches GTK, WebKit or JavaScriptCore from another
// thread must stop the program at once, naming the call, instead of crashing rarely later.
#include "shell/ui_thread.h"
#include "shell/ui_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace veloria::shell {
namespace {

TEST(UiThread, OnlyTheMarkedThreadIsTheUiThread) {
  mark_ui_thread();
  EXPECT_TRUE(on_ui_thread());
  bool elsewhere = true;
  std::thread([&elsewhere] { elsewhere = on_ui_thread(); }).join();
  EXPECT_FALSE(elsewhere);

  // The mark is process-wide and moves with the last call.
  bool marked_there = false;
  std::thread([&marked_there] {
    mark_ui_thread();
    marked_there = on_ui_thread();
  }).join();
  EXPECT_TRUE(marked_there);
  EXPECT_FALSE(on_ui_thread());
  mark_ui_thread();
  EXPECT_TRUE(on_ui_thread());
}

// Runs `call` on a new thread.
void off_the_ui_thread(const std::function<void()>& call) {
  std::thread(call).join();
}

struct OffThreadCase {
  const char* what;
  std::function<void(UiQueue&)> call;
  const char* message;
};

TEST(UiThreadDeathTest, ACheckedCallOffTheUiThreadAbortsNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  mark_ui_thread();
  const OffThreadCase cases[] = {
      {"the check itself", [](UiQueue&) { expect_ui_thread("load_uri"); },
       "veloria-display: load_uri called off the UI thread"},
      {"running the queue", [](UiQueue& ui) { ui.drain(); },
       "veloria-display: UiQueue::drain called off the UI thread"},
      {"closing the queue", [](UiQueue& ui) { ui.close(); },
       "veloria-display: UiQueue::close called off the UI thread"},
  };
  for (const OffThreadCase& c : cases) {
    SCOPED_TRACE(c.what);
    UiQueue ui;
    EXPECT_DEATH(off_the_ui_thread([&] { c.call(ui); }), c.message);
    // The same calls on the UI thread pass.
    c.call(ui);
  }
  // Posting is for every thread.
  UiQueue ui;
  int ran = 0;
  off_the_ui_thread([&] { ui.post([&ran] { ++ran; }); });
  ui.drain();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace veloria::shell
