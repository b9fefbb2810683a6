// The host's start-up routine: assembles the application and runs it.
#pragma once

#include "ipc/access_policy.h"
#include "ipc/service.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace veloria::assets {
class AssetTable;
}

namespace veloria::app {

// Services a host runs besides the program's own, and the commands of theirs the page may call.
struct ExtraServices {
  // Registered after the program's own, in this order.
  std::vector<std::shared_ptr<ipc::Service>> services;
  // Full command name -> grants, added to the program's access policy for the run.
  std::map<std::string, std::vector<ipc::Grant>> allowed;
};

// Claims the config folder for this run first (instance_claim.h): when another program runs for
// it, returns 0 at once, having asked that one to bring its window to the front. Then describes
// the application to the shell (services global-shortcut, store and opener in that
// order, then `extra`'s, then the `greet` command table), builds the application context on its
// own thread and runs the application on the calling (main) thread. Returns the exit code: 0
// after a normal end, 101 after a fatal failure, whose one-line report has gone to standard
// error. `assets` are the page files the main window shows; they must outlive the run.
int run_host(const assets::AssetTable& assets, ExtraServices extra = {});

}  // namespace veloria::app
