// The program's allowed-command table, grouped by service. Every command has exactly one grant:
// the main window, the program's own pages. The denied table is empty; the opener has one URL
// scope.
#include "app/policy_table.h"
#include "ipc/window_label.h"

#include <string>
#include <vector>

namespace veloria::app {
namespace {

using ipc::AccessPolicy;
using ipc::ExecutionContext;
using ipc::Grant;
using ipc::UrlScope;

// One service with its bare command names; build_program_policy joins the two into the full names
// that the policy is keyed by.
struct ServiceCommands {
  const char* service;
  std::vector<const char*> commands;
};

// The "global-shortcut" row has a second reader: run_host passes that service's allowed commands
// to GlobalShortcutService when it creates it. Commands of a host's extra services don't belong
// here; they arrive through ExtraServices::allowed.
const std::vector<ServiceCommands> kAllowedCommands = {
    {"app", {"bundle_type", "identifier", "name", "version", "shell_version"}},
    {"display", {"clear", "cover", "load", "show", "shown"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fleet", {"answer", "settings"}},
    {"global-shortcut", {"is_registered", "register", "unregister"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
      "reset", "save", "set", "values"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "set_fullscreen",
      "theme",
      "title"}},
};

AccessPolicy build_program_policy() {
  // The same grant is copied into every entry, so a change here changes the access to all the
  // commands above.
  const Grant main_window_local{{ipc::kMainWindowLabel}, {}, ExecutionContext::kLocal};
  AccessPolicy policy;
  for (const auto& group : kAllowedCommands) {
    for (const char* command : group.commands) {
      // Service "store" with command "get" gives the key "plugin:store|get". Assignment replaces,
      // so a command listed twice in a row of the table still ends with a single grant.
      policy.allowed[std::string("plugin:") + group.service + "|" + command] = {main_window_local};
    }
  }
  // run_host fetches this scope with at("opener"), which throws when the key is absent, so the
  // entry must exist under exactly this name even if its patterns change.
  policy.service_scopes["opener"] = UrlScope{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
  return policy;
}

}  // namespace

// The first call must come after this file's static initialisation, because the table is a
// namespace-scope vector filled at start-up; run_host, called from main, meets that. The local
// static is built once even when threads race for it, and its address stays valid until the
// program exits, so the context can keep a plain pointer. Extra commands go into a copy that
// run_host makes, never into this object.
const AccessPolicy& program_policy() {
  static const AccessPolicy policy = build_program_policy();
  return policy;
}

}  // namespace veloria::app
