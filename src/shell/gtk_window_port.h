// The window and webview services' view of the GTK windows. UI thread only, like the windows.
#pragma once

#include "rules/report_count.h"
#include "rules/window_request.h"
#include "services/window_port.h"

#include <gtk/gtk.h>

#include <array>
#include <map>
#include <string>

namespace veloria::shell {

// Full screen and maximised are answered as last requested while the window manager has not yet
// confirmed the request (see rules::WindowRequest); size and position are what the window has.
class GtkWindowPort : public services::WindowPort {
 public:
  GtkWindowPort() = default;
  GtkWindowPort(const GtkWindowPort&) = delete;
  GtkWindowPort& operator=(const GtkWindowPort&) = delete;
  ~GtkWindowPort() override;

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
  enum class Kind { kFullscreen, kMaximize, kCount };
  struct Entry {
    GtkWindow* window;
    GtkWidget* webview;
    gulong state_handler = 0;
    std::array<rules::WindowRequest, static_cast<std::size_t>(Kind::kCount)> requests{};
  };

  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
  static gboolean on_deadline(gpointer data);
  // The window manager's confirmed state of `kind`.
  static bool confirmed(GtkWindow* window, Kind kind);
  void request(Entry& entry, Kind kind, bool wanted);
  // Ends the requests whose bound has passed, reports them, and sets the timer for the next.
  void expire_requests();
  void arm_deadline_timer();

  std::map<std::string, Entry> windows_;
  // Requests the window manager left unconfirmed, by kind, for the lines on standard error.
  std::array<rules::ReportCount, static_cast<std::size_t>(Kind::kCount)> refusals_{};
  guint deadline_timer_ = 0;
};

}  // namespace veloria::shell
