// "webview": the web views inside the program's windows.
//
//   get_all_webviews                  -> [{label, windowLabel}, ...]
//   webview_position {label?}         -> {x, y}, relative to the window's content area
//   webview_size {label?}             -> {width, height}
//   internal_toggle_devtools          -> null; does nothing, since a kiosk never opens the
//                                        developer tools
// `label` defaults to "main"; all values are physical pixels.
// Failure: "Webview LABEL not found" when no web view has the label.
#pragma once

#include "ipc/service.h"
#include "services/window_port.h"

#include <string>

namespace veloria::services {

// "Webview LABEL not found"
std::string webview_not_found_text(const std::string& label);

class WebviewService : public ipc::Service {
 public:
  // `port` must outlive the service.
  explicit WebviewService(WindowPort& port);

  const std::string& name() const override { return name_; }

  // Runs on the UI thread.
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;

 private:
  const std::string name_ = "webview";
  WindowPort& port_;
};

}  // namespace veloria::services
