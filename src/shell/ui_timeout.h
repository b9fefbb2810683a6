// A one-shot GLib timer owned by its holder: started again, cancelled or destroyed, its source is
// removed, so no callback ever reaches an object that is gone and none has to be cancelled by
// hand elsewhere. UI thread only (the default main context).
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace veloria::shell {

class UiTimeout {
 public:
  UiTimeout() = default;
  ~UiTimeout() { cancel(); }

  UiTimeout(const UiTimeout&) = delete;
  UiTimeout& operator=(const UiTimeout&) = delete;

  // Calls `fire` once after `delay`, in place of what was waiting. `fire` may destroy the
  // timer's holder.
  void start(std::chrono::milliseconds delay, std::function<void()> fire);
  // The same for a delay in whole seconds, which GLib fires together with others of its second,
  // sparing wake-ups where the exact moment does not matter.
  void start_coarse(std::chrono::seconds delay, std::function<void()> fire);
  void cancel();
  bool waiting() const { return source_ != 0; }

 private:
  static gboolean on_fire(gpointer data);

  guint source_ = 0;
  std::function<void()> fire_;
};

}  // namespace veloria::shell
