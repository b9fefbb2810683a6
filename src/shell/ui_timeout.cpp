#include "shell/ui_timeout.h"

#include <utility>

namespace veloria::shell {

void UiTimeout::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  cancel();
  fire_ = std::move(fire);
  source_ = g_timeout_add(static_cast<guint>(delay.count()), on_fire, this);
}

void UiTimeout::start_coarse(std::chrono::seconds delay, std::function<void()> fire) {
  cancel();
  fire_ = std::move(fire);
  source_ = g_timeout_add_seconds(static_cast<guint>(delay.count()), on_fire, this);
}

void UiTimeout::cancel() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  fire_ = nullptr;
}

gboolean UiTimeout::on_fire(gpointer data) {
  auto* self = static_cast<UiTimeout*>(data);
  self->source_ = 0;
  // Taken out first: the call may start the timer again, or end its holder and the timer.
  std::function<void()> fire = std::move(self->fire_);
  self->fire_ = nullptr;
  fire();
  return G_SOURCE_REMOVE;
}

}  // namespace veloria::shell
