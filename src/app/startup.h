// The host's start-up routine: assembles the application and runs it.
#pragma once

namespace veloria::assets {
class AssetTable;
}

namespace veloria::app {

// Claims the config folder for this run first (instance_claim.h): when another program runs for
// it, returns 0 at once, having asked that one to bring its window to the front. Then describes
// the application to the shell (services global-shortcut, store and opener in that
// order, then the `greet` command table), builds the application context on its own thread and
// runs the application on the calling (main) thread. Returns the exit code: 0 after a normal end,
// 101 after a fatal failure, whose one-line report has gone to standard error. `assets` are the
// page files the main window shows; they must outlive the run.
int run_host(const assets::AssetTable& assets);

}  // namespace veloria::app
