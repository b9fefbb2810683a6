// A program the link's tests start and kill: it holds a plain link to the broker at 127.0.0.1 on
// PORT as screen ID, writes "connected" once the broker has taken it, and runs until it is
// killed, so that the broker's will can be seen.
//
// Usage: veloria_fleet_link_holder PORT ID
#include "fleet/broker_link.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

class Announcer : public veloria::fleet::BrokerLink::Owner {
 public:
  void connected() override {
    std::puts("connected");
    std::fflush(stdout);
  }
  void message(const std::string&, const std::string&, bool) override {}
  void failed(std::string_view kind, const std::string& text) override {
    std::fprintf(stderr, "link failed (%.*s): %s\n", static_cast<int>(kind.size()), kind.data(),
                 text.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PORT ID\n", argv[0]);
    return 2;
  }
  veloria::fleet::RemoteConfig config;
  config.host = "127.0.0.1";
  config.port = std::stoi(argv[1]);
  config.id = argv[2];
  Announcer announcer;
  veloria::fleet::BrokerLink link(config, announcer);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
