#include "shell/desktop/screen_saver_inhibit.h"

#include "shell/desktop/session_bus.h"
#include "shell/ui_thread.h"

#include <gio/gio.h>

#ifdef GDK_WINDOWING_X11
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#endif

#include <string>

namespace veloria::shell {
namespace {

constexpr char kService[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";
constexpr char kInterface[] = "org.freedesktop.ScreenSaver";
constexpr char kReason[] = "Showing the information screen in full screen";
constexpr int kCallTimeoutMs = 5000;

void send_uninhibit(GDBusConnection* bus, guint32 cookie) {
  g_dbus_connection_call(bus, kService, kPath, kInterface, "UnInhibit",
                         g_variant_new("(u)", cookie), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         kCallTimeoutMs, nullptr, nullptr, nullptr);
}

}  // namespace

struct ScreenSaverInhibit::State {
  enum class Held { nothing, service, x_server };

  GdkDisplay* display = nullptr;
  std::string application;
  bool wanted = false;
  bool busy = false;  // a bus call is on its way
  bool bus_tried = false;
  Held held = Held::nothing;
  guint32 cookie = 0;
  GDBusConnection* bus = nullptr;  // owned reference

  ~State() {
    if (bus != nullptr) g_object_unref(bus);
  }

  // Brings what is held in line with what is wanted; called again whenever a call comes back.
  void settle(const std::shared_ptr<State>& self) {
    if (busy) return;
    if (wanted && held == Held::nothing) {
      if (!bus_tried && session_bus_present()) {
        busy = true;
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new std::weak_ptr<State>(self));
      } else if (bus != nullptr) {
        busy = true;
        g_dbus_connection_call(bus, kService, kPath, kInterface, "Inhibit",
                               g_variant_new("(ss)", application.c_str(), kReason),
                               G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                               nullptr, on_inhibit, new std::weak_ptr<State>(self));
      } else {
        suspend_x(true);
      }
    } else if (!wanted && held == Held::service) {
      send_uninhibit(bus, cookie);
      held = Held::nothing;
    } else if (!wanted && held == Held::x_server) {
      suspend_x(false);
    }
  }

  void suspend_x(bool suspend) {
#ifdef GDK_WINDOWING_X11
    if (!GDK_IS_X11_DISPLAY(display)) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XScreenSaverQueryExtension(x, &event_base, &error_base) ||
        !XScreenSaverQueryVersion(x, &major, &minor) || (major == 1 && minor < 1)) {
      return;
    }
    XScreenSaverSuspend(x, suspend ? True : False);
    gdk_display_flush(display);
    held = suspend ? Held::x_server : Held::nothing;
#else
    (void)suspend;
#endif
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    std::shared_ptr<State> self = weak->lock();
    if (!self) {
      if (bus != nullptr) g_object_unref(bus);
      return;
    }
    self->busy = false;
    self->bus_tried = true;
    self->bus = bus;
    self->settle(self);
  }

  static void on_inhibit(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    guint32 cookie = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &cookie);
      g_variant_unref(reply);
    }
    std::shared_ptr<State> self = weak->lock();
    if (!self) {
      // The window went while the call was on its way: give back what was granted.
      if (reply != nullptr) send_uninhibit(G_DBUS_CONNECTION(source), cookie);
      return;
    }
    self->busy = false;
    if (reply != nullptr) {
      self->held = Held::service;
      self->cookie = cookie;
    } else if (self->wanted) {
      // No inhibit service in this session (or it failed): the X server's own screen saver is
      // the one left to hold off.
      self->suspend_x(true);
    }
    self->settle(self);
  }
};

ScreenSaverInhibit::ScreenSaverInhibit(GtkWindow* window)
    : window_(window), state_(std::make_shared<State>()) {
  expect_ui_thread("ScreenSaverInhibit");
  state_->display = gtk_widget_get_display(GTK_WIDGET(window));
  const char* title = gtk_window_get_title(window);
  state_->application = title != nullptr ? title : "";
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "map", G_CALLBACK(on_mapping), this);
  g_signal_connect(window_, "unmap", G_CALLBACK(on_mapping), this);
}

ScreenSaverInhibit::~ScreenSaverInhibit() {
  expect_ui_thread("~ScreenSaverInhibit");
  g_signal_handlers_disconnect_by_data(window_, this);
  state_->wanted = false;
  // An inhibit call still on its way at the end would be granted after it and never given back:
  // its answer is awaited (a bus call ends at its timeout at the latest), and its callback then
  // releases what was granted. The bus lookup before it gets as long.
  bool waited_enough = false;
  const guint bound = g_timeout_add(
      kCallTimeoutMs,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &waited_enough);
  while (state_->busy && !waited_enough) g_main_context_iteration(nullptr, TRUE);
  if (!waited_enough) g_source_remove(bound);
  state_->settle(state_);
  // An UnInhibit just sent is written by GDBus's own thread; push it out before the end.
  if (state_->bus != nullptr) g_dbus_connection_flush(state_->bus, nullptr, nullptr, nullptr);
}

gboolean ScreenSaverInhibit::on_state(GtkWidget* widget, GdkEventWindowState* event,
                                      gpointer data) {
  auto* self = static_cast<ScreenSaverInhibit*>(data);
  self->update((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0 &&
               gtk_widget_get_mapped(widget));
  return FALSE;
}

void ScreenSaverInhibit::on_mapping(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<ScreenSaverInhibit*>(data);
  GdkWindow* window = gtk_widget_get_window(widget);
  self->update(window != nullptr &&
               (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0 &&
               gtk_widget_get_mapped(widget));
}

void ScreenSaverInhibit::update(bool wanted) {
  state_->wanted = wanted;
  state_->settle(state_);
}

}  // namespace veloria::shell
