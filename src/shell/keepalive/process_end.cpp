#include "shell/keepalive/process_end.h"

#include "rules/memory_ceiling.h"

namespace veloria::shell {

const char* termination_reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      // The program's memory ceiling ends a process with a signal, which the engine calls a crash.
      return rules::MemoryCeiling::ended_one_lately() ? "exceeded its memory limit" : "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the program";
  }
  return "ended";
}

}  // namespace veloria::shell
