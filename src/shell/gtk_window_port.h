// The window and webview services' view of the GTK windows. UI thread only, like the windows.
#pragma once

#include "services/window_port.h"

#include <gtk/gtk.h>

#include <map>
#include <string>

namespace veloria::shell {

class GtkWindowPort : public services::WindowPort {
 public:
  // UI thread: makes a window known to the port under its label. The port does not own it.
  void add_window(const std::string& label, GtkWindow* window, GtkWidget* webview);
  // UI thread: forgets a window that is being destroyed.
  void remove_window(const std::string& label);

  std::vector<std::string> window_labels() override;
  std::optional<services::WindowState> window_state(const std::string& label) override;
  std::vector<services::WebviewState> webviews() override;
  std::vector<services::MonitorInfo> monitors() override;
  std::optional<services::MonitorInfo> primary_monitor() override;
  std::optional<services::PhysicalPosition> cursor_position() override;
  bool set_fullscreen(const std::string& label, bool fullscreen) override;
  bool toggle_maximize(const std::string& label) override;

 private:
  struct Entry {
    GtkWindow* window;
    GtkWidget* webview;
  };
  std::map<std::string, Entry> windows_;
};

}  // namespace veloria::shell
