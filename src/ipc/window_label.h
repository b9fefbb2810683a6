// The label of the program's main window: the one window it opens, the window a command
// addresses when it names none, and the window the access policy grants the page's commands to.
#pragma once

namespace veloria::ipc {

inline constexpr char kMainWindowLabel[] = "main";

}  // namespace veloria::ipc
