#include "shell/main_window.h"

#include "base/app_folders.h"

#include "shell/site/view_rules.h"

#include "assets/own_origin.h"
#include "rules/language_tags.h"
#include "rules/memory_ceiling.h"
#include "shell/bridge/scheme_handler.h"
#include "shell/site/site_request_module.h"
#include "shell/site/trusted_certificates.h"
#include "shell/software_rendering.h"

#include <string>
#include <vector>

namespace veloria::shell {
namespace {

// A runaway page (one that allocates without end) must end in a recovery, not in a machine out of
// memory. The program's own check ends it at the ceiling (rules::MemoryCeiling, once a second);
// the engine is told of the same ceiling, so that it frees its caches from a third of it on (as it
// does by default from a third of the machine's memory), and checks it itself only at its own
// rare pace: its check parses every mapping of the process on the page's thread.
WebKitMemoryPressureSettings* web_process_memory_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  const auto mib = static_cast<guint>(rules::web_process_memory_ceiling() / (1024 * 1024));
  webkit_memory_pressure_settings_set_memory_limit(settings, mib);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
  return settings;
}

// The engine would pass the locale name on to sites as it is, "C" under C.UTF-8; sites get
// language tags instead. The site's views share this context, so they and the page agree.
void set_preferred_languages(WebKitWebContext* context) {
  const std::vector<std::string> tags =
      rules::preferred_language_tags([](const char* name) { return g_getenv(name); });
  std::vector<const gchar*> list;
  for (const std::string& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

}  // namespace

WebKitWebContext* create_web_context(const AppConfig& config, const assets::AssetTable& assets) {
  const base::AppFolders folders = base::app_folders(config.identity.identifier);
  const std::string& data_dir = folders.data;
  const std::string& cache_dir = folders.cache;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  webkit_website_data_manager_set_itp_enabled(data, FALSE);

  WebKitMemoryPressureSettings* memory = web_process_memory_settings();
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);

  // The site is untrusted content.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  set_preferred_languages(context);
  // Before any web content process starts: the rules for the site's requests.
  load_site_request_rules(context);

  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data);
  const std::string cookie_file = data_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // A dashboard may embed panels of another origin that sign in with cookies of their own, which
  // count as third-party.
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
  g_object_unref(data);

  // Beside the settings file: the operator's accepted certificates, one file per host.
  trust_certificates_in(context, folders.config + "/certificates");

  register_own_origin(context, assets);
  return context;
}

std::string start_address(const WindowDefinition& definition) {
  if (definition.url == "index.html") return assets::kStartAddress;
  return std::string(assets::kStartAddress) + definition.url;
}

ShellWindow create_window(const WindowDefinition& def, const WindowIcon& icon,
                          WebKitWebContext* context, std::string* error) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (widget == nullptr) {
    *error = "could not create the window " + def.label;
    return {};
  }
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, def.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(def.width), static_cast<int>(def.height));
  if (def.x && def.y) gtk_window_move(window, static_cast<int>(*def.x), static_cast<int>(*def.y));
  if (def.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (def.min_width || def.min_height || def.max_width || def.max_height) {
    GdkGeometry hints{};
    int mask = 0;
    if (def.min_width || def.min_height) {
      hints.min_width = static_cast<int>(def.min_width.value_or(0));
      hints.min_height = static_cast<int>(def.min_height.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (def.max_width || def.max_height) {
      hints.max_width = static_cast<int>(def.max_width.value_or(G_MAXSHORT));
      hints.max_height = static_cast<int>(def.max_height.value_or(G_MAXSHORT));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
  gtk_window_set_resizable(window, def.resizable);
  gtk_window_set_deletable(window, def.closable);
  gtk_window_set_decorated(window, def.decorations);
  gtk_window_set_keep_above(window, def.always_on_top);
  gtk_window_set_keep_below(window, def.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, def.skip_taskbar);
  gtk_window_set_accept_focus(window, TRUE);
  if (def.visible_on_all_workspaces) gtk_window_stick(window);

  if (icon.rgba != nullptr) {
    // The pixbuf borrows the icon's static bytes.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
  }

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", def.devtools.value_or(false), "enable-javascript",
      !def.javascript_disabled, "media-playback-requires-user-gesture", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "javascript-can-open-windows-automatically",
      FALSE, nullptr);
  if (def.user_agent) webkit_settings_set_user_agent(settings, def.user_agent->c_str());
  // Nothing here ever goes back in its history, and the engine's back/forward cache kept the
  // site's previous documents alive when about:blank replaced them in the view put aside: with a
  // live dashboard (netdata) about 300 MiB more after ten minutes at a one-minute period.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // Without a GPU the engine's accelerated compositing runs OpenGL on the CPU: painting without
  // it shows the same page with about 75 MiB less memory and less CPU in all, the X server's
  // included, at the cost of a less even timer (painting shares the page's thread).
  if (paints_in_software()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  WebKitWebView* view = new_web_view(context, nullptr, settings);
  g_object_unref(settings);
  if (view == nullptr) {
    gtk_widget_destroy(widget);
    *error = "could not create the web view of the window " + def.label;
    return {};
  }
  apply_view_rules(view, !def.zoom_hotkeys_enabled);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  return ShellWindow{window, view};
}

}  // namespace veloria::shell
