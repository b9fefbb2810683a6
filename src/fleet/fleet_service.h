// "fleet": the page's side of the screen's link to the broker that sets many screens
// (screen_link.h). Made only when remote.json is there; it owns the link, its worker
// ("svc-fleet") and, through the link, the cache of remote states.
//
// Commands (arguments -> answer), for the program's own page:
//   settings {}                                  -> {"values": {key: value}, "managed": [key],
//                                                    "id": the screen's id}
//                                                   values: only the keys in force from a remote
//                                                   source, which are exactly `managed`
//   answer {id: text, ok: bool, error?: text|null} -> whether command `id` was waiting
//                                                   (one the link already answered as not
//                                                   answered in time is not)
// Events to the page: kSettingsEvent with the answer of `settings` after every change of the
// settings in force, and kCommandEvent {"id", "op": "reload"} for a command the page carries out
// and answers with `answer`.
//
// At exit, on its worker after the calls queued there: "offline" on the screen's status, waited
// for kOfflineBound at most, then the link's thread is joined and a cache write that is due is
// done. Registered after the store, so that the settings' exit save comes first.
#pragma once

#include "base/serial_executor.h"
#include "fleet/remote_config.h"
#include "fleet/screen_link.h"
#include "ipc/service.h"
#include "services/site_port.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veloria::fleet {

class FleetService : public ipc::Service {
 public:
  using Emit = std::function<void(const std::string& event, const Json& payload)>;
  using Post = std::function<void(std::function<void()>)>;
  using LoadListener = std::function<void(const std::string& window_label, const Json& report)>;

  // Reads the folder's settings and cache on its worker; connects nothing before attach().
  FleetService(RemoteConfig config, std::string config_folder, Emit emit, LinkOptions options);
  ~FleetService() override;

  FleetService(const FleetService&) = delete;
  FleetService& operator=(const FleetService&) = delete;

  const std::string& name() const override { return name_; }
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;
  base::SerialExecutor* worker() override { return &worker_; }
  void on_exit() override;

  // On the UI thread before the windows open: the site views and the UI queue's post, which the
  // link's report needs; starts the link. Answers the listener for the site views' load reports.
  LoadListener attach(services::SitePort& sites, Post post);

  // The store's change events (store::StoreService's emitter), on the store's worker.
  void store_changed(const std::string& event, const Json& payload);

 private:
  const std::string name_ = "fleet";
  base::SerialExecutor worker_{"svc-fleet"};
  Emit emit_;
  ScreenLink link_;
};

}  // namespace veloria::fleet
