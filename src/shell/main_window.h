// Creates a top-level window and its web view from a window definition. UI thread.
#pragma once

#include "shell/app_context.h"
#include "shell/window_definition.h"

#include <webkit2/webkit2.h>

#include <string>

namespace veloria::shell {

struct ShellWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// The web engine's context for every window: the program's profile folders, cookies kept on disk
// and accepted from every origin, the web process sandbox and the program's own origin.
WebKitWebContext* create_web_context(const AppConfig& config, const assets::AssetTable& assets);

// Builds the window (title, inner size, options, icon) and its web view with the engine settings
// of the definition. The page is not loaded yet. Returns an empty ShellWindow and sets `error`
// on failure.
ShellWindow create_window(const WindowDefinition& definition, const WindowIcon& icon,
                          WebKitWebContext* context, std::string* error);

// The address a window opens first: the origin's root for the entry page.
std::string start_address(const WindowDefinition& definition);

}  // namespace veloria::shell
