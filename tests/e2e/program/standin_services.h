// Stand-ins for services that misbehave, which only the end-to-end tests' program runs.
#pragma once

#include "app/startup.h"

namespace veloria::e2e {

// The stand-in services, to run after the program's own, and the page's grant to call them.
app::ExtraServices standin_services();

}  // namespace veloria::e2e
