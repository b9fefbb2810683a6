// A program the unit tests start: it ends at once, sleeps until it is killed, or takes the
// program's instance lock and holds it until it is killed.
//
// Usage: veloria_test_helper exit | sleep | hold-lock PATH
// With hold-lock it writes "taken" or "refused" as its first line.
#include "base/instance_lock.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "exit") return 0;
  std::unique_ptr<veloria::base::InstanceLock> lock;
  if (mode == "hold-lock" && argc == 3) {
    auto attempt = veloria::base::take_instance_lock(argv[2]);
    lock = std::move(attempt.lock);
    std::puts(lock ? "taken" : "refused");
    std::fflush(stdout);
  } else if (mode != "sleep") {
    std::fprintf(stderr, "usage: %s exit | sleep | hold-lock PATH\n", argv[0]);
    return 2;
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
