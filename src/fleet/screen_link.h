// One screen's link to the broker that sets many screens, between the broker (broker_link.h) and
// the program: the settings in force (settings_merge.h) over the local settings file and the
// cache of remote states (remote_cache.h), the commands, and the reported document.
//
// The program reaches it through ports, so that one process can hold many of them (a benchmark
// runs a hundred with a stand-in page and a serial executor for a UI thread):
//   emit     sends an event to the program's page (any thread)
//   post     runs a job on the UI thread, the site views' thread (any thread)
//   picture  what the main window's site views show (on the UI thread only)
//
// Threads: every piece of its state lives on `worker` (the fleet service's "svc-fleet"). What the
// link's thread hears is handed there; so are the store's change events and the site's load
// reports. The site views are asked on the UI thread through `post`, and their answer comes back
// to the worker. Blocking work (reading and writing the files, reading the memory) runs there
// too.
//
// What it does:
//   - at start, on the worker: reads store.json with the store's reader and the cache, before any
//     message, so that the settings in force never wait for the broker;
//   - a desired state (retained or not) goes through the merge; a change of the settings in force
//     is emitted to the page as kSettingsEvent, a change of the accepted states writes the cache
//     kCacheDelay after the last one;
//   - a command is read (desired_state.h); a refused one is answered on `ack` at once, a reload is
//     sent to the page as kCommandEvent {"id", "op"} and answered when the page answers, or with
//     "the page did not answer" after kAnswerLimit;
//   - the store's change of an entry changes the local values; one of `power` is a direct change
//     at the screen (only the power button and Escape write it) and holds it;
//   - `reported` (retained) after every change and every kReportPeriod, from the site views'
//     picture; the program's memory is read at start and every kReportPeriod;
//   - the link's own failures go to the next report's lastError and to standard error, one line
//     per kind at its 1st, 10th, 100th … time.
#pragma once

#include "base/serial_executor.h"
#include "fleet/remote_config.h"
#include "fleet/settings_merge.h"
#include "services/site_port.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veloria::fleet {

inline constexpr char kSettingsEvent[] = "veloria:settings";
inline constexpr char kCommandEvent[] = "veloria:command";
inline constexpr char kLocalSettingsName[] = "store.json";
inline constexpr char kPageDidNotAnswer[] = "the page did not answer";

inline constexpr std::chrono::milliseconds kAnswerLimit{5000};
inline constexpr std::chrono::milliseconds kCacheDelay{1000};
inline constexpr std::chrono::milliseconds kReportPeriod{60000};
// How long an orderly end waits for the broker to take "offline".
inline constexpr std::chrono::milliseconds kOfflineBound{1000};

struct LinkPorts {
  std::function<void(const std::string& event, const Json& payload)> emit;
  std::function<void(std::function<void()>)> post;
  std::function<std::optional<services::SitePort::Picture>()> picture;
};

struct LinkOptions {
  std::string version;  // the program's, for the report
  std::chrono::milliseconds answer_limit = kAnswerLimit;
  std::chrono::milliseconds cache_delay = kCacheDelay;
  std::chrono::milliseconds report_period = kReportPeriod;
  // The program's memory, on the worker; by default the PSS of this process's tree.
  std::function<std::optional<std::uint64_t>()> memory;
  // A line for standard error (without its line break); by default written there.
  std::function<void(const std::string& line)> say;
};

class ScreenLink {
 public:
  // Starts reading the folder's store.json and remote-state.json on `worker`; connects nothing
  // before start(). `folder` is the config folder. `worker` must outlive every job the link
  // queues on it (shut it down first, or destroy it after the link).
  ScreenLink(RemoteConfig config, std::string folder, base::SerialExecutor& worker,
             LinkOptions options = {});
  // stop() unless it ran.
  ~ScreenLink();
  ScreenLink(const ScreenLink&) = delete;
  ScreenLink& operator=(const ScreenLink&) = delete;

  // Takes the ports and starts the link's thread. Any thread; once.
  void start(LinkPorts ports);

  // On the worker: {"values": {key: value} of the keys in force from a remote source,
  // "managed": [those keys], "id": the screen's id}.
  Json settings() const;
  // On the worker: the page's answer to command `id`; false when no command `id` waits for one.
  bool answer(const std::string& id, bool ok, const std::string& error);

  // Any thread: the store's change event's payload (store_service.h), and one load report of a
  // window's site views (the payload of "veloria:site-load").
  void store_changed(const Json& payload);
  void site_loaded(const std::string& window_label, const Json& report);

  // On the worker (or after it has shut down): publishes "offline" and waits kOfflineBound at
  // most for the broker to take it, disconnects and joins the link's thread (leaving it behind
  // when stuck, see BrokerLink::stop), and writes the cache now when a write is due.
  void stop();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace veloria::fleet
