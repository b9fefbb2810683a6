// The private home and XDG folders every test of this executable runs under.
#pragma once

#include <string>

namespace veloria::services::testing {

// The temporary folder that holds home/, config/, data/, cache/, state/, run/ and tmp/; set up
// by main() before any test (and before GLib first reads the environment).
const std::string& env_root();

}  // namespace veloria::services::testing
