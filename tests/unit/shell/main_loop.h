// Runs the default main context on the test thread, as the program's UI thread does.
#pragma once

#include <glib.h>

#include <chrono>

namespace veloria::shell::testing {

// Iterates the default main context until `done` holds; false when it still does not after a
// generous time. A timer wakes the loop now and then, so a job that never comes fails the test
// instead of hanging it.
template <typename Pred>
bool iterate_until(Pred done, std::chrono::seconds patience = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  const guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

// Runs what the default main context has ready now, without waiting.
inline void iterate_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace veloria::shell::testing
