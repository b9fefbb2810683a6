// The running program's side of one running program per config folder: on the session bus, when
// there is one, it owns the name of its config folder (front_request.h) and answers Present by
// handing the second start's startup id to `present`. Without a session bus it does nothing: the
// second start then goes through the X server. The lock, not the bus name, decides which start
// runs; the name only carries the request.
// UI thread only; `present` is called there, never after the listener has ended.
#pragma once

#include "shell/desktop/front_request.h"

#include <functional>
#include <memory>
#include <string>

namespace veloria::shell {

class FrontListener {
 public:
  using Present = std::function<void(const std::string& startup_id)>;

  FrontListener(FrontAddress address, Present present);
  ~FrontListener();

  FrontListener(const FrontListener&) = delete;
  FrontListener& operator=(const FrontListener&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
  unsigned owner_ = 0;  // g_bus_own_name's id, 0 without a session bus
};

}  // namespace veloria::shell
