/*
 * Builds the list of services that the shell offers to every program, wiring each one to what it
 * works on. The identity and the engine's version go to the app service, the two ports to the
 * services that act through them, and the access policy supplies command lists. The event service
 * comes ready-made from the caller and is only placed in the list.
 */
#include "shell/builtin_services.h"

#include "services/app_service.h"
#include "services/display_service.h"
#include "services/image_service.h"
#include "services/menu_service.h"
#include "services/path_service.h"
#include "services/resources_service.h"
#include "services/webview_service.h"
#include "services/window_service.h"
#include "shell/gtk_window_port.h"
#include "shell/site/gtk_site_port.h"

#include <webkit2/webkit2.h>

namespace veloria::shell {

std::vector<std::shared_ptr<ipc::Service>> builtin_services(
    const Identity& identity, const ipc::AccessPolicy& policy, GtkWindowPort& port,
    GtkSitePort& sites, std::shared_ptr<services::EventService> events,
    std::shared_ptr<ipc::ResourceTable> resources) {
  // The getters report the WebKitGTK library loaded at run time, not the headers compiled against.
  gchar* engine = g_strdup_printf("WebKitGTK %u.%u.%u", webkit_get_major_version(),
                                  webkit_get_minor_version(), webkit_get_micro_version());
  services::AppIdentity app_identity;
  app_identity.product_name = identity.product_name;
  app_identity.version = identity.version;
  app_identity.identifier = identity.identifier;
  app_identity.shell_version = engine;
  // Freed right after the assignment, so `shell_version` has to hold its own copy of the text.
  g_free(engine);

  return {
      std::make_shared<services::AppService>(app_identity),
      std::move(events),
      std::make_shared<services::WindowService>(port),
      std::make_shared<services::WebviewService>(port),
      std::make_shared<services::DisplayService>(sites),
      std::make_shared<services::PathService>(services::system_directories(identity.identifier)),
      std::make_shared<services::ImageService>(ipc::allowed_commands_of(policy, "image")),
      std::make_shared<services::ResourcesService>(*resources),
      std::make_shared<services::MenuService>(ipc::allowed_commands_of(policy, "menu")),
  };
}

}  // namespace veloria::shell
