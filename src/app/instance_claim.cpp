/*
 * Turns one attempt at the folder's lock into an InstanceClaim. The lock's path and key are
 * derived from the program's identifier, the config folder and the runtime folder.
 */
#include "app/instance_claim.h"

#include "app/identity.h"
#include "base/instance_names.h"
#include "shell/desktop/front_request.h"

#include <glib.h>

#include <iostream>

namespace veloria::app {
namespace {

// $XDG_RUNTIME_DIR when it names a folder: private to the user and emptied at logout.
std::string runtime_folder() {
  const char* folder = g_getenv("XDG_RUNTIME_DIR");
  // Unset, empty and not a folder all end as "", so instance_names gets either an existing folder
  // or an empty string.
  if (folder == nullptr || *folder == '\0' || !g_file_test(folder, G_FILE_TEST_IS_DIR)) return "";
  return folder;
}

}  // namespace

InstanceClaim claim_instance(const std::string& config_folder) {
  const base::InstanceNames names =
      base::instance_names(kIdentity.identifier, config_folder, runtime_folder());
  base::LockAttempt attempt = base::take_instance_lock(names.lock_path);
  InstanceClaim claim;
  switch (attempt.outcome) {
    case base::LockAttempt::Outcome::taken:
      claim.lock = std::move(attempt.lock);
      claim.key = names.key;
      break;
    case base::LockAttempt::Outcome::held_elsewhere:
      shell::send_front_request(shell::front_address(kIdentity.identifier, names.key),
                                attempt.holder);
      std::cerr << kIdentity.package_name << ": already running; its window is brought to the front"
                << std::endl;
      // The one outcome that clears `runs`; run_host then returns 0 before it builds any service.
      claim.runs = false;
      break;
    // The claim keeps its defaults here: `runs` true, no lock, and an empty key, which run_host
    // hands to the shell.
    case base::LockAttempt::Outcome::failed:
      std::cerr << kIdentity.package_name << ": " << attempt.error
                << "; starting without the check for another running program" << std::endl;
      break;
  }
  return claim;
}

}  // namespace veloria::app
