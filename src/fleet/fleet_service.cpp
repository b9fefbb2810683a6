/*
 * Turns the page's "settings" and "answer" commands into calls on the link, and hands it the
 * store's change events and the site views' load reports. The constructor sets the link reading
 * its files on worker_; attach() then gives it its ports and starts it. handle() calls the link
 * directly instead of queueing a job, so it has to run on worker_.
 */
#include "fleet/fleet_service.h"

#include "ipc/command_args.h"
#include "ipc/window_label.h"
#include "store/store_service.h"

#include <utility>

namespace veloria::fleet {

// link_ takes worker_ by reference and queues a job on it at once, so the header must keep worker_
// declared before link_.
FleetService::FleetService(RemoteConfig config, std::string config_folder, Emit emit,
                           LinkOptions options)
    : emit_(std::move(emit)),
      link_(std::move(config), std::move(config_folder), worker_, std::move(options)) {}

FleetService::~FleetService() {
  // The link's jobs first, then its end (ScreenLink's destructor) with no worker to race.
  worker_.shutdown();
}

std::optional<ipc::CommandResult> FleetService::handle(const std::string& command,
                                                       const ipc::CommandArgs& args) {
  if (command == "settings") return ipc::CommandResult::Ok(link_.settings());
  if (command != "answer") return std::nullopt;
  const auto id = ipc::require_string(args, "id", command);
  if (!id) return id.as_result();
  const auto ok = ipc::require_bool(args, "ok", command);
  if (!ok) return ok.as_result();
  const auto error = ipc::optional_string(args, "error", command);
  if (!error) return error.as_result();
  return ipc::CommandResult::Ok(link_.answer(*id, *ok, error->value_or(std::string())));
}

void FleetService::on_exit() {
  link_.stop();
}

FleetService::LoadListener FleetService::attach(services::SitePort& sites, Post post) {
  LinkPorts ports;
  ports.emit = emit_;
  ports.post = std::move(post);
  // Called by the link only inside a job posted to the UI thread, while the run lasts.
  ports.picture = [&sites] { return sites.picture(ipc::kMainWindowLabel); };
  link_.start(std::move(ports));
  // The listener keeps a bare `this`, so it must not be called once the service is gone.
  return [this](const std::string& window_label, const Json& report) {
    link_.site_loaded(window_label, report);
  };
}

void FleetService::store_changed(const std::string& event, const Json& payload) {
  if (event == store::kChangeEvent) link_.store_changed(payload);
}

}  // namespace veloria::fleet
