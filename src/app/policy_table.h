// The program's command access policy. It belongs to the application: the layers below take the
// policy, or the parts of it they need, as parameters.
#pragma once

#include "ipc/access_policy.h"

namespace veloria::app {

// The allowed-command table, an empty denied table and the opener's URL scope. Built on first
// use; read-only afterwards.
const ipc::AccessPolicy& program_policy();

}  // namespace veloria::app
