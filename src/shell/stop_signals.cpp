#include "shell/stop_signals.h"

#include <glib-unix.h>

#include <csignal>

namespace veloria::shell {

StopSignals::StopSignals(std::function<void()> on_stop) : on_stop_(std::move(on_stop)) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) sources_[i] = g_unix_signal_add(signals[i], on_signal, this);
}

StopSignals::~StopSignals() {
  for (guint source : sources_) g_source_remove(source);
}

gboolean StopSignals::on_signal(gpointer data) {
  static_cast<StopSignals*>(data)->on_stop_();
  return G_SOURCE_CONTINUE;
}

}  // namespace veloria::shell
