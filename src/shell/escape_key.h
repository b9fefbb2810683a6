// Escape is the operator's key, wherever the keyboard focus is: the window sees it before any of
// its views, keeps both its press and its release from them, and at its release has the page
// toggle the display (kEscapeEvent). A site shown has the focus, so that it plays and takes typed
// keys; it never gets Escape, and a click into it cannot take Escape from the operator. Every
// other key goes to the view that has the focus. UI thread only; lives as long as its window.
#pragma once

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace veloria::shell {

// Sent to the pages at each release of Escape in a window: {"label": the window's label}.
inline constexpr char kEscapeEvent[] = "veloria:escape";

class EscapeKey {
 public:
  using Emit = std::function<void(const std::string& event, const nlohmann::json& payload)>;

  EscapeKey(GtkWindow* window, std::string label, Emit emit);
  ~EscapeKey();

  EscapeKey(const EscapeKey&) = delete;
  EscapeKey& operator=(const EscapeKey&) = delete;

 private:
  static gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer data);

  GtkWindow* window_;
  const std::string label_;
  Emit emit_;
};

}  // namespace veloria::shell
