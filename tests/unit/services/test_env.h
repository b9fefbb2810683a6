// The private home and XDG folders every test of this executable runs under.
#pragma once

#include <string>

namespace veloria::services::testing {

// The temporary folder that holds home/ (and on POSIX config/, data/, cache/, state/, run/ and
// tmp/, where the XDG variables point); set up by main() before any test (and before GLib first
// reads the environment).
const std::string& env_root();

// Makes that folder and points the environment into it; its path, "" when it could not be made.
// On Windows the Wine prefix of the tests' own stands in for the private home: only the folder is
// made.
std::string prepare_private_environment();

}  // namespace veloria::services::testing
