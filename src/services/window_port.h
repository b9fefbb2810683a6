// What the window and webview services need from the windowing layer. The shell implements it
// over GTK; tests use a fake.
//
// Thread: the UI thread only, like the windows themselves; the window and webview services run
// there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veloria::services {

struct PhysicalSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct PhysicalPosition {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

struct MonitorInfo {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1.0;
};

// A snapshot of one window, in physical pixels.
struct WindowState {
  std::string label;
  std::string title;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  double scale_factor = 1.0;
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;
  bool focused = false;
  bool visible = false;
  bool decorated = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool enabled = false;
  bool always_on_top = false;
  std::string theme;  // "light" or "dark"
  std::optional<MonitorInfo> current_monitor;
};

// The web view inside a window, relative to the window's content area.
struct WebviewState {
  std::string label;
  std::string window_label;
  PhysicalPosition position;
  PhysicalSize size;
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  virtual std::vector<std::string> window_labels() = 0;
  virtual std::optional<WindowState> window_state(const std::string& label) = 0;
  virtual std::vector<WebviewState> webviews() = 0;
  virtual std::vector<MonitorInfo> monitors() = 0;
  virtual std::optional<MonitorInfo> primary_monitor() = 0;
  virtual std::optional<PhysicalPosition> cursor_position() = 0;

  // Actions; false when the window does not exist.
  virtual bool set_fullscreen(const std::string& label, bool fullscreen) = 0;
  virtual bool toggle_maximize(const std::string& label) = 0;
};

}  // namespace veloria::services
