/*
 * Answers from the list of web views that the port returns at the time of the call; no view is
 * remembered between calls. The position and size commands search that list by label and share one
 * path up to the final choice of shape.
 */
#include "services/webview_service.h"

#include "ipc/window_label.h"
#include "services/window_shapes.h"

namespace veloria::services {

using ipc::CommandResult;
using nlohmann::json;

std::string webview_not_found_text(const std::string& label) {
  return "Webview " + label + " not found";
}

WebviewService::WebviewService(WindowPort& port) : port_(port) {}

std::optional<CommandResult> WebviewService::handle(const std::string& command,
                                                    const ipc::CommandArgs& args) {
  if (command == "internal_toggle_devtools") return CommandResult::Ok();
  if (command == "get_all_webviews") {
    json list = json::array();
    for (const auto& view : port_.webviews()) {
      list.push_back({{"label", view.label}, {"windowLabel", view.window_label}});
    }
    return CommandResult::Ok(std::move(list));
  }
  // Checked before the label is read, so an unknown command is not answered with an argument
  // error.
  if (command != "webview_position" && command != "webview_size") return std::nullopt;

  auto label_arg = ipc::optional_string(args, "label", command);
  if (!label_arg) return label_arg.as_result();
  const std::string label = label_arg->value_or(ipc::kMainWindowLabel);
  for (const auto& view : port_.webviews()) {
    // Compares the view's own label, not that of its window; the first match answers.
    if (view.label != label) continue;
    return CommandResult::Ok(command == "webview_size" ? size_json(view.size)
                                                       : position_json(view.position));
  }
  return CommandResult::Error(webview_not_found_text(label));
}

}  // namespace veloria::services
