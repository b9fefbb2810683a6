// One running program per config folder. A start first takes the folder's lock
// (base/instance_lock.h); when another running program holds it, the start asks that one to bring
// its window to the front (shell/desktop/front_request.h), says so in one line on standard error,
// and does not run. Done before GTK is set up, so such a start opens nothing and ends at once.
#pragma once

#include "base/instance_lock.h"

#include <memory>
#include <string>

namespace veloria::app {

struct InstanceClaim {
  bool runs = true;                          // false: another program runs for this folder
  std::unique_ptr<base::InstanceLock> lock;  // held for the run; empty when it could not be taken
  std::string key;                           // the folder's key while the lock is held, else empty
};

// Claims the config folder `config_folder` for this run. A lock that cannot be taken at all (an
// unwritable folder) is reported on standard error and the program runs without it: a screen that
// shows is worth more than the check.
InstanceClaim claim_instance(const std::string& config_folder);

}  // namespace veloria::app
