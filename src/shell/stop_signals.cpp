#include "shell/stop_signals.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

namespace veloria::shell {

StopSignals::StopSignals(std::function<void()> on_stop) : on_stop_(std::move(on_stop)) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) sources_[i] = g_unix_signal_add(signals[i], on_signal, this);
}

StopSignals::~StopSignals() {
  for (guint source : sources_) g_source_remove(source);
}

gboolean StopSignals::on_signal(gpointer data) {
  auto* self = static_cast<StopSignals*>(data);
  if (self->exiting_) {
    end_process_at_once("veloria-display: stopped again while exiting; ending at once");
  }
  self->exiting_ = true;
  self->on_stop_();
  return G_SOURCE_CONTINUE;
}

void end_process_at_once(const char* line) {
  std::cerr << line << '\n';
  std::cerr.flush();
  std::cout.flush();
  std::fflush(nullptr);
  // Not exit(): it runs the destructors of statics and the atexit handlers, and a worker stuck
  // in a service may be using what they free.
  _exit(0);
}

}  // namespace veloria::shell
