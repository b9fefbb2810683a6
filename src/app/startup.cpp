#include "app/startup.h"

#include "app/config.h"
#include "app/greet.h"
#include "app/instance_claim.h"
#include "app/policy_table.h"
#include "app/window_icon.h"
#include "base/app_folders.h"
#include "base/platform.h"
#include "fleet/fleet_service.h"
#include "fleet/remote_config.h"
#include "services/global_shortcut_service.h"
#include "services/opener_service.h"
#include "shell/app_builder.h"
#include "shell/desktop/gio_launcher.h"
#include "store/file_system.h"
#include "store/store_service.h"

#include <glib.h>
#include <pthread.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace veloria::app {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr char kContextThreadName[] = "context-create";

shell::AppContext build_context(const assets::AssetTable& assets) {
  shell::AppContext context;
  context.config = program_config();
  context.icon = shell::WindowIcon{kWindowIconRgba, kWindowIconSize, kWindowIconSize};
  context.assets = &assets;
  context.policy = &program_policy();
  return context;
}

struct ContextJob {
  const assets::AssetTable* assets;
  std::optional<shell::AppContext> context;
};

void* context_thread_main(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  base::name_this_thread(kContextThreadName);
  try {
    job->context = build_context(*job->assets);
  } catch (const std::exception& e) {
    std::cerr << "veloria-display: thread '" << kContextThreadName << "' panicked: " << e.what()
              << std::endl;
  }
  return nullptr;
}

// The settings store keeps its files in the application's config folder.
std::optional<std::string> config_folder() {
  return base::app_folders(kIdentity.identifier).config;
}

// The link to the broker that sets many screens, when remote.json is in the config folder. A file
// that cannot be used is named once on standard error; the display goes on without the link.
std::shared_ptr<fleet::FleetService> make_fleet_service(const std::optional<std::string>& folder,
                                                        shell::EventEmitter emit) {
  if (!folder) return nullptr;
  const std::string path = *folder + "/" + fleet::kRemoteConfigName;
  const store::FileContent content = store::system_file_system().read(path);
  if (content.kind == store::FileContent::Kind::kMissing) return nullptr;
  std::string fault;
  std::optional<fleet::RemoteConfig> config;
  if (content.kind == store::FileContent::Kind::kFailed) {
    fault = path + " cannot be read: " + content.error.message();
  } else {
    fleet::RemoteConfigReading reading = fleet::read_remote_config(content.bytes, *folder);
    if (reading.config) {
      config = std::move(reading.config);
    } else {
      fault = reading.message();
    }
  }
  if (!config) {
    std::cerr << "veloria-display: " << fault << "; the link to the broker stays off" << std::endl;
    return nullptr;
  }
  fleet::LinkOptions options;
  options.version = kIdentity.version;
  return std::make_shared<fleet::FleetService>(std::move(*config), *folder, std::move(emit),
                                               std::move(options));
}

}  // namespace

int run_host(const assets::AssetTable& assets, ExtraServices extra) {
  shell::AppBuilder::prepare_process();
  // Held until the run has ended and the settings are saved.
  const InstanceClaim claim = claim_instance(*config_folder());
  if (!claim.runs) return 0;

  shell::AppBuilder builder;
  builder.plugin(std::make_shared<services::GlobalShortcutService>(
      ipc::allowed_commands_of(program_policy(), "global-shortcut")));
  const std::shared_ptr<fleet::FleetService> fleet =
      make_fleet_service(config_folder(), builder.event_emitter());
  shell::EventEmitter store_events = builder.event_emitter();
  if (fleet) {
    // The link learns the local settings' changes as the page does.
    store_events = [page = std::move(store_events), fleet](const std::string& event,
                                                           const nlohmann::json& payload) {
      page(event, payload);
      fleet->store_changed(event, payload);
    };
  }
  builder.plugin(std::make_shared<store::StoreService>(builder.resources(), config_folder,
                                                       std::move(store_events)));
  if (fleet) {
    // After the store, so that the settings' exit save comes before the goodbye to the broker.
    builder.plugin(fleet);
    builder.watch_sites([fleet](services::SitePort& sites, shell::AppBuilder::UiPost post) {
      return fleet->attach(sites, std::move(post));
    });
  }
  // Links that should leave the page are sent to the opener by the link-click script.
  builder.plugin(std::make_shared<services::OpenerService>(
                     program_policy().service_scopes.at("opener"), shell::make_gio_launcher()),
                 {shell::link_click_script()});
  for (auto& service : extra.services) builder.plugin(std::move(service));
  builder.invoke_handler(greet_dispatch);

  // The context is built on a thread of its own with a large stack, never on the main thread's.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  ContextJob job{&assets, std::nullopt};
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, context_thread_main, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    std::cerr << "veloria-display: unable to create thread with 8MiB stack: "
              << std::strerror(created) << std::endl;
    return 101;
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::cerr << "veloria-display: the generated context panicked during creation" << std::endl;
    return 101;
  }

  // The program's policy with `extra`'s commands added, when it has any; it outlives the run, as
  // the program's policy does.
  std::optional<ipc::AccessPolicy> extended_policy;
  if (!extra.allowed.empty()) {
    extended_policy = *job.context->policy;
    for (auto& [command, grants] : extra.allowed) {
      extended_policy->allowed[command] = std::move(grants);
    }
    job.context->policy = &*extended_policy;
  }

  job.context->instance_key = claim.key;
  shell::RunOutcome outcome = builder.run(std::move(*job.context));
  if (!outcome.error.empty()) {
    std::cerr << "veloria-display: " << outcome.error << std::endl;
    return 101;
  }
  return outcome.exit_code;
}

}  // namespace veloria::app
