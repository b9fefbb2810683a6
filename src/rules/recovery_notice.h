// What standard error says when a web content process has ended and what it showed is loaded
// again after the recovery brake's delay: one sentence for the page's process and the site's.
#pragma once

#include "rules/recovery_brake.h"

#include <chrono>
#include <string>
#include <string_view>

namespace veloria::rules {

// "veloria-display: PROCESS ENDED; loading WHAT again in S s\n", the delay in seconds with one
// digit after the point: recovery_notice("the web content process", "crashed", "the page", 2000ms)
// is "veloria-display: the web content process crashed; loading the page again in 2.0 s\n".
std::string recovery_notice(std::string_view process, std::string_view ended, std::string_view what,
                            std::chrono::milliseconds delay);

// The brake's delay for an ending now, said on standard error as recovery_notice has it.
std::chrono::milliseconds announce_recovery(RecoveryBrake& brake, std::string_view process,
                                            std::string_view ended, std::string_view what);

}  // namespace veloria::rules
