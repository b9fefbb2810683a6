#include "app/config.h"
#include "ipc/window_label.h"

namespace veloria::app {

WindowDefinition main_window_definition() {
  WindowDefinition main;
  main.label = ipc::kMainWindowLabel;
  main.url = "index.html";
  // The title is the only option that differs from the shell's defaults.
  main.title = kIdentity.product_name;
  return main;
}

AppConfig program_config() {
  return AppConfig{kIdentity, {main_window_definition()}};
}

}  // namespace veloria::app
