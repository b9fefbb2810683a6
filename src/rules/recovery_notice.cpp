/*
 * Takes the next delay from the brake, prints it as one line on standard error and returns it, so
 * the caller waits as long as the line says.
 */
#include "rules/recovery_notice.h"

#include "rules/decimal_text.h"

#include <cstdio>

namespace veloria::rules {

std::string recovery_notice(std::string_view process, std::string_view ended, std::string_view what,
                            std::chrono::milliseconds delay) {
  std::string text = "veloria-display: ";
  text.append(process).append(" ").append(ended).append("; loading ").append(what);
  text += " again in " + decimal_text(static_cast<double>(delay.count()) / 1000.0, 1) + " s\n";
  return text;
}

std::chrono::milliseconds announce_recovery(RecoveryBrake& brake, std::string_view process,
                                            std::string_view ended, std::string_view what) {
  // next_delay also counts the ending, so call this once per ending: a second call would double
  // the next wait.
  const std::chrono::milliseconds delay = brake.next_delay(RecoveryBrake::Clock::now());
  std::fputs(recovery_notice(process, ended, what, delay).c_str(), stderr);
  return delay;
}

}  // namespace veloria::rules
