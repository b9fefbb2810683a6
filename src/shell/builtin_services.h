// The services every program run by the shell has, ahead of the ones it registers: app, event,
// window, webview, display, path, image, resources and menu, in that order.
#pragma once

#include "ipc/resource_table.h"
#include "ipc/service.h"
#include "services/event_service.h"
#include "shell/app_context.h"

#include <memory>
#include <vector>

namespace veloria::shell {

class GtkSitePort;
class GtkWindowPort;

// `port` must outlive the services; the unavailable image and menu services take their command
// lists from `policy`. UI thread (reads the engine's version).
std::vector<std::shared_ptr<ipc::Service>> builtin_services(
    const Identity& identity, const ipc::AccessPolicy& policy, GtkWindowPort& port,
    GtkSitePort& sites, std::shared_ptr<services::EventService> events,
    std::shared_ptr<ipc::ResourceTable> resources);

}  // namespace veloria::shell
