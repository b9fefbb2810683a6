#include "shell/app_builder.h"

#include "services/app_service.h"
#include "services/event_service.h"
#include "services/image_service.h"
#include "services/menu_service.h"
#include "services/path_service.h"
#include "services/resources_service.h"
#include "services/webview_service.h"
#include "services/window_service.h"
#include "shell/command_bridge.h"
#include "shell/gtk_window_port.h"
#include "shell/main_window.h"
#include "shell/ui_thread.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <mutex>

namespace veloria::shell {

extern const char kLinkClickScript[];

PageScript link_click_script() {
  return PageScript{kLinkClickScript};
}

namespace {

// Lets the event service exist before the windows do: events reach the page through the bridge
// once the application runs, and are dropped before and after.
class ForwardingSink : public services::PageEventSink {
 public:
  void set(services::PageEventSink* target) {
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = target;
  }
  void deliver(const std::string& window_label, std::uint32_t handler, const std::string& event,
               std::uint32_t event_id, const nlohmann::json& payload) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (target_ != nullptr) target_->deliver(window_label, handler, event, event_id, payload);
  }

 private:
  std::mutex mutex_;
  services::PageEventSink* target_ = nullptr;
};

// What the event loop's callbacks share. Lives on the stack of run().
struct LoopState {
  GtkWindowPort* port;
  CommandBridge* bridge;
  int open_windows = 0;
  std::vector<GtkWindow*> windows;
};

struct WindowHandle {
  LoopState* loop;
  std::string label;
};

void on_window_destroyed(GtkWidget* widget, gpointer data) {
  auto* handle = static_cast<WindowHandle*>(data);
  LoopState* loop = handle->loop;
  loop->port->remove_window(handle->label);
  loop->bridge->detach(handle->label);
  auto& list = loop->windows;
  list.erase(std::remove(list.begin(), list.end(), GTK_WINDOW(widget)), list.end());
  // The last window closed ends the application.
  if (--loop->open_windows == 0) gtk_main_quit();
}

// SIGTERM, SIGINT and SIGHUP close every window exactly like the window manager's close button.
gboolean on_stop_signal(gpointer data) {
  auto* loop = static_cast<LoopState*>(data);
  const std::vector<GtkWindow*> windows = loop->windows;
  for (GtkWindow* window : windows) gtk_window_close(window);
  if (windows.empty()) gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

struct AppBuilder::State {
  std::shared_ptr<ipc::ResourceTable> resources = std::make_shared<ipc::ResourceTable>();
  ForwardingSink sink;
  std::shared_ptr<services::EventService> events =
      std::make_shared<services::EventService>(sink, "main");
  std::vector<std::shared_ptr<ipc::Service>> plugins;
  std::vector<PageScript> scripts;
  ipc::AppCommandTable commands = [](const std::string&, const ipc::CommandArgs&,
                                     const ipc::Reply&) { return false; };
};

AppBuilder::AppBuilder() : state_(std::make_unique<State>()) {}
AppBuilder::~AppBuilder() = default;

std::shared_ptr<ipc::ResourceTable> AppBuilder::resources() const {
  return state_->resources;
}

EventEmitter AppBuilder::event_emitter() const {
  std::weak_ptr<services::EventService> events = state_->events;
  return [events](const std::string& event, const nlohmann::json& payload) {
    if (auto service = events.lock()) service->emit(event, payload);
  };
}

AppBuilder& AppBuilder::plugin(std::shared_ptr<ipc::Service> service,
                               std::vector<PageScript> scripts) {
  state_->plugins.push_back(std::move(service));
  for (auto& script : scripts) state_->scripts.push_back(script);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(ipc::AppCommandTable table) {
  state_->commands = std::move(table);
  return *this;
}

RunOutcome AppBuilder::run(app::AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    return {101, std::string("Failed to setup app: cannot open the display") +
                     (display != nullptr ? std::string(" ") + display : std::string())};
  }
  if (context.assets == nullptr || context.policy == nullptr) {
    return {101, "error while running application: the application context is incomplete"};
  }
  UiThread::start();

  const app::Identity& id = context.config.identity;
  GtkWindowPort port;
  gchar* engine = g_strdup_printf("WebKitGTK %u.%u.%u", webkit_get_major_version(),
                                  webkit_get_minor_version(), webkit_get_micro_version());
  services::AppIdentity app_identity;
  app_identity.product_name = id.product_name;
  app_identity.version = id.version;
  app_identity.identifier = id.identifier;
  app_identity.shell_version = engine;
  g_free(engine);

  // The shell's built-in services first, then the registered ones in registration order.
  std::vector<std::shared_ptr<ipc::Service>> services = {
      std::make_shared<services::AppService>(app_identity),
      state_->events,
      std::make_shared<services::WindowService>(port),
      std::make_shared<services::WebviewService>(port),
      std::make_shared<services::PathService>(services::system_directories(id.identifier)),
      std::make_shared<services::ImageService>(),
      std::make_shared<services::ResourcesService>(*state_->resources),
      std::make_shared<services::MenuService>(),
  };
  services.insert(services.end(), state_->plugins.begin(), state_->plugins.end());
  ipc::Dispatcher dispatcher(*context.policy, services, state_->commands);
  CommandBridge bridge(dispatcher);
  state_->sink.set(&bridge);

  LoopState loop{&port, &bridge, 0, {}};
  std::vector<std::unique_ptr<WindowHandle>> handles;
  WebKitWebContext* web_context = create_web_context(context.config, *context.assets);

  for (const app::WindowDefinition& definition : context.config.windows) {
    if (!definition.create) continue;
    std::string error;
    ShellWindow window = create_window(definition, context.icon, web_context, &error);
    if (window.window == nullptr) {
      state_->sink.set(nullptr);
      for (GtkWindow* open : loop.windows) gtk_widget_destroy(GTK_WIDGET(open));
      g_object_unref(web_context);
      UiThread::stop();
      return {101, "Failed to setup app: " + error};
    }
    port.add_window(definition.label, window.window, GTK_WIDGET(window.view));
    bridge.attach(definition.label, window.view, state_->scripts);
    handles.push_back(std::make_unique<WindowHandle>(WindowHandle{&loop, definition.label}));
    g_signal_connect(window.window, "destroy", G_CALLBACK(on_window_destroyed),
                     handles.back().get());
    loop.windows.push_back(window.window);
    ++loop.open_windows;

    if (definition.maximized) gtk_window_maximize(window.window);
    if (definition.fullscreen) gtk_window_fullscreen(window.window);
    if (definition.visible) {
      gtk_widget_show_all(GTK_WIDGET(window.window));
      if (definition.focus) gtk_window_present(window.window);
    }
    webkit_web_view_load_uri(window.view, start_address(definition).c_str());
  }

  const guint signal_sources[] = {g_unix_signal_add(SIGTERM, on_stop_signal, &loop),
                                  g_unix_signal_add(SIGINT, on_stop_signal, &loop),
                                  g_unix_signal_add(SIGHUP, on_stop_signal, &loop)};
  if (loop.open_windows > 0) gtk_main();

  for (guint source : signal_sources) g_source_remove(source);
  UiThread::stop();
  state_->sink.set(nullptr);
  // The exit notification: queued commands finish, then every service hears of the exit.
  dispatcher.notify_exit();
  g_object_unref(web_context);
  return {0, ""};
}

}  // namespace veloria::shell
