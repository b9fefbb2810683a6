/*
 * Owns a name on the session bus and turns Present calls into calls of the `present` callback. The
 * constructor prepares the interface description and asks for the name; the main loop later runs
 * on_bus, which registers the object, and then on_call for each request. All of them share one
 * State.
 */
#include "shell/desktop/front_listener.h"

#include "shell/desktop/session_bus.h"
#include "shell/ui_thread.h"

#include <gio/gio.h>

#include <iostream>

namespace veloria::shell {
namespace {

// The placeholder takes the interface name: front_address makes "org.a_b.Instance" from the
// identifier "org.a-b".
constexpr char kNodeFormat[] =
    "<node><interface name='%s'><method name='Present'>"
    "<arg type='s' name='startup_id' direction='in'/></method></interface></node>";

}  // namespace

struct FrontListener::State {
  FrontAddress address;
  Present present;
  GDBusNodeInfo* node = nullptr;
  GDBusConnection* bus = nullptr;  // owned reference while the object is registered
  guint object = 0;

  // Unregistering needs the connection, so its reference is dropped afterwards. A nonzero `object`
  // implies that `bus` is set.
  ~State() {
    if (object != 0) g_dbus_connection_unregister_object(bus, object);
    if (bus != nullptr) g_object_unref(bus);
    if (node != nullptr) g_dbus_node_info_unref(node);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* self = static_cast<State*>(data);
    if (g_strcmp0(method, "Present") != 0) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                            "no method %s", method);
      return;
    }
    const gchar* startup_id = nullptr;
    // "&s" borrows the text from `parameters`, so it is not freed here.
    g_variant_get(parameters, "(&s)", &startup_id);
    // The reply goes out only after the callback returns. If that takes longer than the 1000 ms
    // the second start waits, it tries the X server instead.
    self->present(startup_id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // The object is registered as soon as the bus is there, before the name is owned, so that no
  // call can reach the name before it.
  static void on_bus(GDBusConnection* connection, const gchar*, gpointer data) {
    auto* self = static_cast<State*>(data);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    GError* error = nullptr;
    self->object = g_dbus_connection_register_object(connection, self->address.object_path.c_str(),
                                                     self->node->interfaces[0], &vtable, self,
                                                     nullptr, &error);
    // Zero means failure; `bus` then stays null and the destructor has nothing to unregister.
    if (self->object == 0) {
      std::cerr << "veloria-display: a second start cannot reach this one over the session bus: "
                << error->message << std::endl;
      g_error_free(error);
      return;
    }
    self->bus = G_DBUS_CONNECTION(g_object_ref(connection));
  }
};

FrontListener::FrontListener(FrontAddress address, Present present)
    : state_(std::make_shared<State>()) {
  expect_ui_thread("FrontListener");
  state_->address = std::move(address);
  state_->present = std::move(present);
  // Returning here leaves `owner_` at 0, so the destructor has no name to give up.
  if (!session_bus_present() || !g_dbus_is_name(state_->address.bus_name.c_str())) return;
  gchar* xml = g_strdup_printf(kNodeFormat, state_->address.interface.c_str());
  state_->node = g_dbus_node_info_new_for_xml(xml, nullptr);
  g_free(xml);
  if (state_->node == nullptr) return;
  // The callbacks get the state itself: g_bus_unown_name in the destructor ends them, and the
  // object's registration ends with the state, after it.
  owner_ = g_bus_own_name(G_BUS_TYPE_SESSION, state_->address.bus_name.c_str(),
                          G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, State::on_bus, nullptr, nullptr,
                          state_.get(), nullptr);
}

FrontListener::~FrontListener() {
  expect_ui_thread("~FrontListener");
  // Runs before `state_` is destroyed, as on_bus holds a bare pointer to it.
  if (owner_ != 0) g_bus_unown_name(owner_);
}

}  // namespace veloria::shell
