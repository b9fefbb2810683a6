// Carries command calls from a window's top-level page to the dispatcher and their answers
// back, delivers native events to the page, and tells the services when the page's document is
// replaced.
//
// The page's world sends a call as a DOM event; the bridge script in the program's private world
// passes it to the native message handler registered only in that world. A call counts as local
// only when it arrives through that handler and the view currently shows one of the program's
// own pages. UI thread unless said otherwise.
#pragma once

#include "ipc/dispatcher.h"
#include "services/page_events.h"
#include "shell/bridge/page_script.h"
#include "shell/ui_guard.h"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace veloria::shell {

inline constexpr char kBridgeWorld[] = "veloria-bridge";

class UiQueue;

class CommandBridge : public services::PageEventSink {
 public:
  // `ui` carries events to the UI thread; it is closed before the bridge is destroyed.
  CommandBridge(ipc::Dispatcher& dispatcher, UiQueue& ui);
  // close().
  ~CommandBridge() override;

  // Installs the message handler and the page scripts (bridge, command-call function, then
  // `extra_scripts`) into the view's content manager. Call before the view loads anything.
  void attach(const std::string& window_label, WebKitWebView* view,
              const std::vector<PageScript>& extra_scripts);

  // Forgets the view of a window that is being destroyed.
  void detach(const std::string& window_label);

  // A new document in the window's top frame has committed: the services forget what the old one
  // registered. Called by the window's owner, from its one place for the view's document changes.
  void page_replaced(const std::string& window_label);

  // Stops taking calls from every view; events are no longer delivered.
  void close();

  // PageEventSink: thread-safe; delivered on the UI thread, only to the program's own pages.
  void deliver(const std::string& window_label, std::uint32_t handler, const std::string& event,
               std::uint32_t event_id, const nlohmann::json& payload) override;

 private:
  struct Attached;
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer data);
  void handle_message(Attached& attached, JSCValue* message, WebKitScriptMessageReply* reply);

  ipc::Dispatcher& dispatcher_;
  UiQueue& ui_;
  std::map<std::string, std::unique_ptr<Attached>> views_;
  // Last, so that it ends first: the events queued for the page find the bridge gone.
  UiGuard<CommandBridge> guard_{this};
};

}  // namespace veloria::shell
