// The definition of a window as data. The program gives the values. Options without a value
// ("not given") are empty optionals; the shell then keeps its own default. Not every option a
// window configuration can state is acted on: those the shell does not act on are listed apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veloria::shell {

struct WindowDefinition {
  // Acted on by the shell.
  std::string label;
  bool create = true;
  std::string url;  // a path among the page files; "index.html" opens the origin's root
  std::string title;
  double width = 800;  // inner size in logical pixels
  double height = 600;
  std::optional<double> x, y;
  bool center = false;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  std::optional<std::string> user_agent;  // the engine's default when not given
  bool javascript_disabled = false;
  bool zoom_hotkeys_enabled = false;
  std::optional<bool> devtools;  // off in the shipped program when not given

  // Window options a configuration may state that the shell does not act on (the program's one
  // window needs none of them): setting one changes nothing.
  bool maximizable = true;
  bool minimizable = true;
  std::optional<std::string> theme;
  std::optional<bool> prevent_overflow;
  bool transparent = false;
  bool shadow = true;
  bool content_protected = false;
  bool drag_drop_enabled = true;
  std::optional<std::string> background_color;
  std::optional<std::string> window_effects;
  std::optional<std::string> parent;
  std::optional<std::string> window_classname;
  std::optional<std::string> proxy_url;
  std::optional<std::string> additional_browser_args;
  bool incognito = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> background_throttling;
};

}  // namespace veloria::shell
