// The opener's launcher on Linux, over GIO: g_app_info_launch_default_for_uri and
// g_app_info_launch_uris for addresses (`with` names an installed desktop entry, never a path or
// a command line); the org.freedesktop.FileManager1 ShowItems call on the session bus for
// reveal, falling back to opening the parent folder when no file manager answers. Never runs a
// command line through a shell. Called on the opener's worker thread only (plain GIO, no GTK).
#pragma once

#include "services/opener_service.h"

#include <memory>

namespace veloria::shell {

std::unique_ptr<services::DesktopLauncher> make_gio_launcher();

}  // namespace veloria::shell
