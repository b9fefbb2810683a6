// "window": queries about the program's windows, full-screen mode and the maximise toggle.
//
// Every command that concerns one window takes an optional `label` (string, default "main").
// Answers, all in physical pixels:
//   title                                   -> string
//   inner_size, outer_size                  -> {width, height}
//   inner_position, outer_position          -> {x, y}
//   scale_factor                            -> number
//   theme                                   -> "light" or "dark"
//   is_fullscreen, is_maximized, is_minimized, is_focused, is_visible, is_decorated,
//   is_resizable, is_maximizable, is_minimizable, is_closable, is_enabled,
//   is_always_on_top                        -> boolean
//   current_monitor                         -> monitor or null
//   set_fullscreen {label?, value: bool}    -> null, after the window has been asked to switch
//   internal_toggle_maximize {label?}       -> null, after the window has been asked to toggle
// Commands that concern no particular window:
//   get_all_windows                         -> [label, ...]
//   available_monitors                      -> [monitor, ...]
//   primary_monitor                         -> monitor or null
//   monitor_from_point {x: f64, y: f64}     -> the monitor whose area holds the point, or null
//   cursor_position                         -> {x, y}
// where monitor = {name, size, position, workArea: {position, size}, scaleFactor}.
//
// Failures: "Window LABEL not found" when no window has the label (or the windows are gone
// because the program is ending); "The cursor position is not available" when the window system
// cannot tell it; argument errors in the channel's usual text. Commands outside this list, such
// as close, are not commands of this service (the access policy refuses them before they get
// here).
#pragma once

#include "ipc/service.h"
#include "services/window_port.h"

#include <string>

namespace veloria::services {

// "Window LABEL not found"
std::string window_not_found_text(const std::string& label);

class WindowService : public ipc::Service {
 public:
  // `port` must outlive the service.
  explicit WindowService(WindowPort& port);

  const std::string& name() const override { return name_; }

  // Runs on the UI thread; every answer is read from or acted on through the port
  // at the time of the call.
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;

 private:
  const std::string name_ = "window";
  WindowPort& port_;
};

}  // namespace veloria::services
