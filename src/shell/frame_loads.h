// Tells a window's own page how the documents of the frames inside it were loaded, so that the
// page can keep its last good picture when a reload fails: the page cannot see a cross-origin
// frame's status or errors itself.
//
// A frame's document is told from other loads by the request's Sec-Fetch-Dest header, which the
// engine sets to "iframe" (or "frame") for a frame's document only; a site cannot set it on a
// request it makes with fetch, XMLHttpRequest or an image (the header is forbidden to scripts)
// and the engine sets "empty", "image" … there. Each such load, when it ends, is sent to the page
// as kFrameResponseEvent:
//   {"address": the address first asked for (before redirects), "url": the answered address,
//    "status": the HTTP status (0 without a response), "error": the error text or null}.
// Cancelled loads are sent too: the engine cancels a document it refuses to frame, and a sign-in
// that the program cancels ends the load the same way.
//
// The engine refuses to show a document whose response forbids framing (X-Frame-Options,
// Content-Security-Policy frame-ancestors) and says so only on the console; the program's web
// process extension passes that message on. It is sent to the page as kFrameRefusedEvent
// {"address", "header"} and reported on standard error once per address for the view's life.
//
// A framed site can send neither event: the event channel takes calls only from the program's own
// page. UI thread only; lives as long as its view.
#pragma once

#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace veloria::shell {

inline constexpr char kFrameResponseEvent[] = "veloria:frame-response";
inline constexpr char kFrameRefusedEvent[] = "veloria:frame-refused";

class FrameLoads {
 public:
  using Emit = std::function<void(const std::string& event, const nlohmann::json& payload)>;

  // Watches `view`; `emit` sends an event to the page. Points the engine at the program's web
  // process extension, so call it before the view loads anything.
  FrameLoads(WebKitWebView* view, Emit emit);
  // Stops watching.
  ~FrameLoads();

  FrameLoads(const FrameLoads&) = delete;
  FrameLoads& operator=(const FrameLoads&) = delete;

  // What the handlers of each frame document's load reach; they may run after this object is
  // gone, and then find it expired.
  struct Reports {
    Emit emit;
    // Answered address -> the address first asked for, for the frame loads that were redirected;
    // a refusal names the answered address.
    std::map<std::string, std::string> first_address;
    std::set<std::string> refusals_reported;
  };

 private:
  static void on_resource_started(WebKitWebView* view, WebKitWebResource* resource,
                                  WebKitURIRequest* request, gpointer data);
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data);

  WebKitWebView* view_;
  std::shared_ptr<Reports> reports_;
  gulong resource_handler_ = 0;
  gulong message_handler_ = 0;
};

}  // namespace veloria::shell
