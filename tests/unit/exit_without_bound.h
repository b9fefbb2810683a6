// The dispatcher's exit notification as the tests use it: each service's turn on its worker is
// waited for as long as it takes. The program bounds that wait (see AppBuilder); a test's services
// all end their turns.
#pragma once

#include "ipc/dispatcher.h"

#include <chrono>
#include <functional>
#include <thread>

namespace veloria::testing {

inline void notify_exit_without_bound(ipc::Dispatcher& dispatcher) {
  dispatcher.notify_exit([](const std::function<bool()>& ended) {
    while (!ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  });
}

}  // namespace veloria::testing
