#include "shell/escape_key.h"

#include "shell/ui_thread.h"

#include <utility>

namespace veloria::shell {

EscapeKey::EscapeKey(GtkWindow* window, std::string label, Emit emit)
    : window_(window), label_(std::move(label)), emit_(std::move(emit)) {
  expect_ui_thread("EscapeKey");
  // Handlers connected here run before the window's own, which hands the key to the view that
  // has the focus.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key), this);
}

EscapeKey::~EscapeKey() {
  expect_ui_thread("~EscapeKey");
  g_signal_handlers_disconnect_by_data(window_, this);
}

gboolean EscapeKey::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  auto* self = static_cast<EscapeKey*>(data);
  // At the release, as the page's own key handling did: a held key repeats only its press.
  if (event->type == GDK_KEY_RELEASE && self->emit_) {
    self->emit_(kEscapeEvent, nlohmann::json{{"label", self->label_}});
  }
  return TRUE;
}

}  // namespace veloria::shell
