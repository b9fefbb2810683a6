// A hundred screens' links in one process, all on one broker: the program's own ScreenLink, each
// with its own worker, link thread, connection and config folder, a serial executor standing in
// for its UI thread, a stand-in page that answers commands at once and site views that show the
// address in force at once. What it measures (how fast a group's change reaches every link) is
// read from the broker by bench/fleet/run.py; this program only runs the links.
//
//   veloria_bench_fleet_links --port P [--host H] [--links N] [--group G] [--url U]
//
// Prints one JSON line when every link is started, runs until SIGINT, SIGTERM or the end of
// standard input, then stops every link (each says "offline" and waits for the broker's
// acknowledgement, as at the program's exit) and prints one JSON line with how long that took.
#include "base/serial_executor.h"
#include "fleet/remote_config.h"
#include "fleet/screen_link.h"
#include "services/site_port.h"

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using veloria::base::SerialExecutor;
using veloria::fleet::Json;
using veloria::fleet::LinkPorts;
using veloria::fleet::RemoteConfig;
using veloria::fleet::ScreenLink;
using veloria::services::SitePort;

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  int links = 100;
  std::string group = "bench";
  std::string url = "http://127.0.0.1:9/";
};

// What one screen's page and site views would do, reduced to answering at once: every command is
// carried out, and the address in force is shown as soon as it is in force.
class StandInScreen {
 public:
  explicit StandInScreen(std::string local_url)
      : local_url_(local_url), url_(std::move(local_url)), since_(Clock::now()) {}

  void heard(ScreenLink& link, SerialExecutor& worker, const std::string& event,
             const Json& payload) {
    if (event == veloria::fleet::kSettingsEvent) {
      const Json values = payload.value("values", Json::object());
      std::lock_guard<std::mutex> lock(mutex_);
      // Without a remote address the local one is in force again.
      const std::string url = values.value("url", local_url_);
      if (url != url_) {
        url_ = url;
        since_ = Clock::now();
      }
    } else if (event == veloria::fleet::kCommandEvent) {
      // The link takes the page's answers on its worker, as the fleet service hands them over.
      worker.submit([&link, id = payload.value("id", std::string())] {
        link.answer(id, true, std::string());
      });
    }
  }

  SitePort::Picture picture() {
    std::lock_guard<std::mutex> lock(mutex_);
    SitePort::Picture seen;
    seen.shown = true;
    seen.address = url_;
    seen.shown_since = std::chrono::system_clock::now() - (Clock::now() - since_);
    seen.asked_at = since_;
    return seen;
  }

 private:
  using Clock = std::chrono::steady_clock;

  const std::string local_url_;
  std::mutex mutex_;
  std::string url_;
  Clock::time_point since_;
};

struct Screen {
  std::string folder;
  std::unique_ptr<SerialExecutor> worker;
  std::unique_ptr<SerialExecutor> ui;
  std::unique_ptr<StandInScreen> page;
  std::unique_ptr<ScreenLink> link;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--host") {
      options.host = value;
    } else if (name == "--port") {
      options.port = std::atoi(value.c_str());
    } else if (name == "--links") {
      options.links = std::atoi(value.c_str());
    } else if (name == "--group") {
      options.group = value;
    } else if (name == "--url") {
      options.url = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && options.port > 0 && options.links > 0;
}

std::string make_folder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "veloria-fleet-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

// The screen's local settings: the display on at a period of an hour, as the real instances.
void write_local_settings(const std::string& folder, const std::string& url) {
  const Json settings{{"url", url}, {"intervalTime", 3600000}, {"power", true}};
  std::ofstream(std::filesystem::path(folder) / veloria::fleet::kLocalSettingsName)
      << settings.dump();
}

std::string screen_id(int n) {
  char id[32];
  std::snprintf(id, sizeof id, "link-%03d", n);
  return id;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::cerr << "usage: " << argv[0] << " --port P [--host H] [--links N] [--group G] [--url U]\n";
    return 2;
  }

  // Every thread started from here on inherits the mask: the signals wait for sigwait below.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  std::vector<Screen> screens(options.links);
  for (int n = 0; n < options.links; ++n) {
    Screen& screen = screens[n];
    screen.folder = make_folder();
    if (screen.folder.empty()) {
      std::cerr << "cannot make a temporary folder\n";
      return 1;
    }
    write_local_settings(screen.folder, options.url);
    RemoteConfig config;
    config.host = options.host;
    config.port = options.port;
    config.id = screen_id(n);
    config.groups = {options.group};
    config.tls = false;
    char number[16];
    std::snprintf(number, sizeof number, "%03d", n);
    screen.worker = std::make_unique<SerialExecutor>(std::string("svc-fleet-") + number);
    screen.ui = std::make_unique<SerialExecutor>(std::string("ui-") + number);
    screen.page = std::make_unique<StandInScreen>(options.url);
    veloria::fleet::LinkOptions link_options;
    link_options.version = "bench";
    screen.link = std::make_unique<ScreenLink>(config, screen.folder, *screen.worker,
                                               std::move(link_options));
  }
  for (Screen& screen : screens) {
    LinkPorts ports;
    ports.emit = [&screen](const std::string& event, const Json& payload) {
      screen.page->heard(*screen.link, *screen.worker, event, payload);
    };
    ports.post = [ui = screen.ui.get()](std::function<void()> job) { ui->submit(std::move(job)); };
    ports.picture = [page = screen.page.get()]() -> std::optional<SitePort::Picture> {
      return page->picture();
    };
    screen.link->start(std::move(ports));
  }
  std::cout << Json{{"started", options.links}, {"pid", getpid()}}.dump() << std::endl;

  // The end of standard input ends the run too, so that a driver that dies takes this along.
  std::thread stdin_watch([] {
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    kill(getpid(), SIGTERM);
  });
  stdin_watch.detach();
  int signal_number = 0;
  sigwait(&ending, &signal_number);

  const auto stop_start = std::chrono::steady_clock::now();
  std::vector<std::thread> stopping;
  stopping.reserve(screens.size());
  for (Screen& screen : screens) {
    stopping.emplace_back([&screen] { screen.link->stop(); });
  }
  for (std::thread& thread : stopping) thread.join();
  const auto stopped = std::chrono::steady_clock::now() - stop_start;
  for (Screen& screen : screens) screen.ui->shutdown();
  for (Screen& screen : screens) screen.worker->shutdown();
  for (Screen& screen : screens) {
    screen.link.reset();
    std::error_code ignored;
    std::filesystem::remove_all(screen.folder, ignored);
  }
  std::cout << Json{{"stopped", options.links},
                    {"stop_ms", std::chrono::duration<double, std::milli>(stopped).count()}}
                   .dump()
            << std::endl;
  return 0;
}
