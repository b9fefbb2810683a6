#include "shell/desktop/gio_launcher.h"

#include <gio/gio.h>

#include <optional>
#include <string>

namespace veloria::shell {
namespace {

// Owns a GError and gives its message.
std::string take_error(GError* error, const std::string& fallback) {
  if (error == nullptr) return fallback;
  std::string text = error->message;
  g_error_free(error);
  return text;
}

class GioLauncher : public services::DesktopLauncher {
 public:
  std::optional<std::string> open_uri(const std::string& uri,
                                      const std::optional<std::string>& with) override {
    GError* error = nullptr;
    if (!with) {
      if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
      return take_error(error, "Could not open " + uri);
    }
    GAppInfo* app = find_app(*with);
    if (app == nullptr) return "No program `" + *with + "` is installed";
    GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
    const bool launched = g_app_info_launch_uris(app, &uris, nullptr, &error);
    g_object_unref(app);
    if (launched) return std::nullopt;
    return take_error(error, "Could not open " + uri + " with " + *with);
  }

  std::optional<std::string> reveal(const std::string& path) override {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return "The path `" + path + "` cannot be shown";
    const bool shown = show_items(uri);
    g_free(uri);
    if (shown) return std::nullopt;

    // No file manager implements the FileManager1 interface: open the containing folder instead.
    gchar* parent = g_path_get_dirname(path.c_str());
    gchar* parent_uri = g_filename_to_uri(parent, nullptr, nullptr);
    g_free(parent);
    if (parent_uri == nullptr) return "The path `" + path + "` cannot be shown";
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(parent_uri, nullptr, &error);
    const std::string folder = parent_uri;
    g_free(parent_uri);
    if (opened) return std::nullopt;
    return take_error(error, "Could not open " + folder);
  }

 private:
  // The installed program whose desktop entry id is `id` or `id` + ".desktop"; owned by the
  // caller.
  static GAppInfo* find_app(const std::string& id) {
    GAppInfo* found = nullptr;
    GList* all = g_app_info_get_all();
    for (GList* it = all; it != nullptr; it = it->next) {
      auto* app = static_cast<GAppInfo*>(it->data);
      const char* app_id = g_app_info_get_id(app);
      if (found == nullptr && app_id != nullptr && (id == app_id || id + ".desktop" == app_id)) {
        found = G_APP_INFO(g_object_ref(app));
      }
    }
    g_list_free_full(all, g_object_unref);
    return found;
  }

  // Asks the session's file manager to show the item selected. False when there is no session
  // bus or nothing answers the call.
  static bool show_items(const char* uri) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    const char* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
  }

  // Starting a file manager through D-Bus activation can take a few seconds.
  static constexpr int kShowItemsTimeoutMs = 10000;
};

}  // namespace

std::unique_ptr<services::DesktopLauncher> make_gio_launcher() {
  return std::make_unique<GioLauncher>();
}

}  // namespace veloria::shell
