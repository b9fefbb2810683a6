#include "fleet/broker_link.h"

#include "base/platform.h"
#include "rules/recovery_brake.h"

#include <mosquitto.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace veloria::fleet {

namespace {

constexpr int kQos = 1;
constexpr int kLoopTimeoutMs = 1000;
// Without a CA file, TLS trusts the system's certificate authorities, as the tools do.
constexpr char kSystemTrustStore[] = "/etc/ssl/certs";

// libmosquitto's process-wide set-up, once, before the first client; its clean-up at exit.
void use_library() {
  struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
  };
  static Library library;
}

// The first line of a password file; std::nullopt when it cannot be read.
std::optional<std::string> read_password(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string line;
  std::getline(file, line);
  if (file.bad()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::string screen_topic(const std::string& id, std::string_view leaf) {
  return std::string(kTopicRoot) + "screen/" + id + "/" + std::string(leaf);
}

std::string group_topic(const std::string& group, std::string_view leaf) {
  return std::string(kTopicRoot) + "group/" + group + "/" + std::string(leaf);
}

struct BrokerLink::State {
  State(RemoteConfig c, Owner& o) : config(std::move(c)), owner(&o) {}

  const RemoteConfig config;

  // The client: made, used by the loop and destroyed on the link's thread; publish() and stop()
  // reach it from other threads under client_mutex, which keeps it alive while they do.
  std::mutex client_mutex;
  mosquitto* client = nullptr;
  std::atomic<bool> connected{false};

  // The owner, cleared by stop() so that a thread left behind calls nobody.
  std::mutex owner_mutex;
  Owner* owner;

  // stop()'s request and the thread's end.
  std::mutex run_mutex;
  std::condition_variable run_changed;
  bool stop_requested = false;
  bool finished = false;
  std::thread thread;

  // The message publish_acknowledged() waits for, and whether the broker has acknowledged it.
  std::mutex ack_mutex;
  std::condition_variable acked;
  std::optional<int> awaited_mid;
  bool awaited_acked = false;

  // Only on the link's thread: what the current attempt has seen.
  bool attempt_connected = false;
  std::optional<std::pair<std::string, std::string>> attempt_refusal;  // kind, text
  std::mutex log_mutex;  // the library may log from a publishing thread
  std::string last_error_line;

  bool stopping() {
    std::lock_guard<std::mutex> lock(run_mutex);
    return stop_requested;
  }

  template <typename Call>
  void tell_owner(Call call) {
    std::lock_guard<std::mutex> lock(owner_mutex);
    if (owner) call(*owner);
  }

  void report(std::string_view kind, std::string text) {
    std::string detail;
    {
      std::lock_guard<std::mutex> lock(log_mutex);
      detail = std::exchange(last_error_line, {});
    }
    if (!detail.empty()) text += " (" + detail + ")";
    tell_owner([&](Owner& o) { o.failed(kind, text); });
  }

  std::string address() const { return config.host + ":" + std::to_string(config.port); }

  // Makes and sets up the client; false (reported) when the configuration cannot be used now,
  // such as a password file that cannot be read yet.
  bool make_client();
  // The kind and words of a failed connect call.
  std::pair<std::string, std::string> connect_failure(int result, int error);
  void run();
  // Waits `delay` or until stop() asks; true when it asked.
  bool wait_or_stop(std::chrono::milliseconds delay);
};

namespace {

BrokerLink::State& state_of(void* object) {
  return *static_cast<BrokerLink::State*>(object);
}

void on_connect(mosquitto* client, void* object, int result) {
  auto& state = state_of(object);
  if (result != 0) {
    // 4: bad user name or password; 5: not authorised. The rest: the broker refused the
    // protocol or the client id.
    const bool credentials = result == 4 || result == 5;
    state.attempt_refusal.emplace(
        credentials ? kFailureCredentials : kFailureRefused,
        std::string("the broker at ") + state.address() +
            " refused the connection: " + mosquitto_connack_string(result));
    return;
  }
  state.attempt_connected = true;
  state.connected = true;
  const RemoteConfig& config = state.config;
  const std::string status = screen_topic(config.id, "status");
  mosquitto_publish(client, nullptr, status.c_str(), sizeof kStatusOnline - 1, kStatusOnline, kQos,
                    true);
  std::vector<std::string> topics = {screen_topic(config.id, "desired")};
  for (const auto& group : config.groups) topics.push_back(group_topic(group, "desired"));
  topics.push_back(screen_topic(config.id, "cmd"));
  for (const auto& topic : topics) mosquitto_subscribe(client, nullptr, topic.c_str(), kQos);
  state.tell_owner([](BrokerLink::Owner& owner) { owner.connected(); });
}

void on_disconnect(mosquitto*, void* object, int) {
  state_of(object).connected = false;
}

void on_message(mosquitto*, void* object, const mosquitto_message* message) {
  const std::string topic = message->topic ? message->topic : "";
  std::string payload;
  if (message->payload && message->payloadlen > 0) {
    payload.assign(static_cast<const char*>(message->payload),
                   static_cast<std::size_t>(message->payloadlen));
  }
  const bool retained = message->retain;
  state_of(object).tell_owner(
      [&](BrokerLink::Owner& owner) { owner.message(topic, payload, retained); });
}

void on_publish(mosquitto*, void* object, int mid) {
  auto& state = state_of(object);
  std::lock_guard<std::mutex> lock(state.ack_mutex);
  if (state.awaited_mid == mid) {
    state.awaited_acked = true;
    state.acked.notify_all();
  }
}

// A TLS failure names its cause ("certificate verify failed") only in the library's log.
void on_log(mosquitto*, void* object, int level, const char* line) {
  if (level != MOSQ_LOG_ERR || !line) return;
  auto& state = state_of(object);
  std::lock_guard<std::mutex> lock(state.log_mutex);
  if (!state.last_error_line.empty()) state.last_error_line += "; ";
  state.last_error_line += line;
}

}  // namespace

bool BrokerLink::State::make_client() {
  mosquitto* made = mosquitto_new(config.id.c_str(), true, this);
  if (!made) {
    report(kFailureRefused, "the MQTT client could not be made");
    return false;
  }
  mosquitto_threaded_set(made, true);
  mosquitto_int_option(made, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // Each message is small and stands alone (a report, an acknowledgement): held back by Nagle's
  // algorithm until the broker's acknowledgement of the one before, it would wait tens of
  // milliseconds for nothing.
  mosquitto_int_option(made, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_connect_callback_set(made, on_connect);
  mosquitto_disconnect_callback_set(made, on_disconnect);
  mosquitto_message_callback_set(made, on_message);
  mosquitto_publish_callback_set(made, on_publish);
  mosquitto_log_callback_set(made, on_log);

  std::optional<std::string> password;
  if (!config.password_file.empty()) {
    password = read_password(config.password_file);
    if (!password) {
      mosquitto_destroy(made);
      report(kFailureCredentials, "the password file " + config.password_file + " cannot be read");
      return false;
    }
  }
  mosquitto_username_pw_set(made, config.id.c_str(), password ? password->c_str() : nullptr);

  const std::string status = screen_topic(config.id, "status");
  mosquitto_will_set(made, status.c_str(), sizeof kStatusOffline - 1, kStatusOffline, kQos, true);

  if (config.tls) {
    const char* ca_file = config.ca_file.empty() ? nullptr : config.ca_file.c_str();
    const char* ca_path = ca_file ? nullptr : kSystemTrustStore;
    const char* cert_file = config.cert_file.empty() ? nullptr : config.cert_file.c_str();
    const char* key_file = config.key_file.empty() ? nullptr : config.key_file.c_str();
    const int result = mosquitto_tls_set(made, ca_file, ca_path, cert_file, key_file, nullptr);
    if (result != MOSQ_ERR_SUCCESS) {
      mosquitto_destroy(made);
      report(kFailureTls,
             std::string("the TLS files cannot be used: ") + mosquitto_strerror(result));
      return false;
    }
  }
  std::lock_guard<std::mutex> lock(client_mutex);
  client = made;
  return true;
}

std::pair<std::string, std::string> BrokerLink::State::connect_failure(int result, int error) {
  const std::string where = "the broker at " + address();
  // A refusal by the broker's side of the handshake (an alert: no client certificate, an unknown
  // authority) comes back as a lost connection; only OpenSSL's line in the log tells it apart.
  bool tls_logged;
  {
    std::lock_guard<std::mutex> lock(log_mutex);
    tls_logged = last_error_line.find("OpenSSL") != std::string::npos;
  }
  if (config.tls && tls_logged && result != MOSQ_ERR_EAI) result = MOSQ_ERR_TLS;
  switch (result) {
    case MOSQ_ERR_EAI:
      return {kFailureNameUnknown, "the host name " + config.host + " is not known"};
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
      return {kFailureTls, "the TLS handshake with " + where + " failed"};
    case MOSQ_ERR_ERRNO:
      return {kFailureRefused, where + " cannot be reached: " + base::c_error_text(error)};
    default:
      return {kFailureRefused, where + " cannot be reached: " + mosquitto_strerror(result)};
  }
}

bool BrokerLink::State::wait_or_stop(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(run_mutex);
  return run_changed.wait_for(lock, delay, [this] { return stop_requested; });
}

void BrokerLink::State::run() {
  base::name_this_thread("fleet-link");
  rules::RecoveryBrake brake;
  bool connect_called = false;
  while (!stopping()) {
    if (!client && !make_client()) {
      if (wait_or_stop(brake.next_delay(rules::RecoveryBrake::Clock::now()))) break;
      continue;
    }
    attempt_connected = false;
    attempt_refusal.reset();
    errno = 0;
    // The first call records the host, port and keep-alive; later ones reuse them.
    int result = connect_called ? mosquitto_reconnect(client)
                                : mosquitto_connect(client, config.host.c_str(), config.port,
                                                    config.keepalive_s);
    const int error = errno;
    if (result != MOSQ_ERR_INVAL) connect_called = true;
    if (result == MOSQ_ERR_SUCCESS) {
      while (!stopping()) {
        result = mosquitto_loop(client, kLoopTimeoutMs, 1);
        if (result != MOSQ_ERR_SUCCESS) break;
      }
      connected = false;
      if (stopping()) break;
      if (attempt_connected) {
        // A good connection: the failures before it are forgotten.
        brake = rules::RecoveryBrake();
        report(kFailureLost, "the connection to the broker at " + address() +
                                 " ended: " + mosquitto_strerror(result));
      } else if (attempt_refusal) {
        report(attempt_refusal->first, attempt_refusal->second);
      } else {
        const auto [kind, text] = connect_failure(result, errno);
        report(kind, text);
      }
    } else {
      const auto [kind, text] = connect_failure(result, error);
      report(kind, text);
    }
    if (wait_or_stop(brake.next_delay(rules::RecoveryBrake::Clock::now()))) break;
  }
  connected = false;
  {
    std::lock_guard<std::mutex> lock(client_mutex);
    if (client) mosquitto_destroy(client);
    client = nullptr;
  }
  std::lock_guard<std::mutex> lock(run_mutex);
  finished = true;
  run_changed.notify_all();
}

BrokerLink::BrokerLink(RemoteConfig config, Owner& owner)
    : state_(std::make_shared<State>(std::move(config), owner)) {
  use_library();
  // The thread keeps the state alive: a thread left behind by stop() still uses it.
  state_->thread = std::thread([state = state_] { state->run(); });
}

BrokerLink::~BrokerLink() {
  stop(kDefaultStopBound);
}

bool BrokerLink::publish(const std::string& topic, const std::string& payload, bool retained,
                         int qos) {
  std::lock_guard<std::mutex> lock(state_->client_mutex);
  if (!state_->client || !state_->connected) return false;
  return mosquitto_publish(state_->client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                           payload.data(), qos, retained) == MOSQ_ERR_SUCCESS;
}

bool BrokerLink::publish_acknowledged(const std::string& topic, const std::string& payload,
                                      bool retained, std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> ack_lock(state_->ack_mutex);
  {
    // The acknowledgement may come before the mid is known here: on_publish waits for ack_mutex.
    std::lock_guard<std::mutex> lock(state_->client_mutex);
    if (!state_->client || !state_->connected) return false;
    int mid = 0;
    if (mosquitto_publish(state_->client, &mid, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), kQos, retained) != MOSQ_ERR_SUCCESS) {
      return false;
    }
    state_->awaited_mid = mid;
    state_->awaited_acked = false;
  }
  const bool acked =
      state_->acked.wait_for(ack_lock, bound, [this] { return state_->awaited_acked; });
  state_->awaited_mid.reset();
  return acked;
}

bool BrokerLink::is_connected() const {
  return state_->connected;
}

BrokerLink::Stopped BrokerLink::stop(std::chrono::milliseconds bound) {
  if (stopped_) return stopped_how_;
  stopped_ = true;
  {
    std::lock_guard<std::mutex> lock(state_->run_mutex);
    state_->stop_requested = true;
    state_->run_changed.notify_all();
  }
  {
    // Wakes the loop at once; a connect in progress sees the request when it returns.
    std::lock_guard<std::mutex> lock(state_->client_mutex);
    if (state_->client) mosquitto_disconnect(state_->client);
  }
  bool finished;
  {
    std::unique_lock<std::mutex> lock(state_->run_mutex);
    finished = state_->run_changed.wait_for(lock, bound, [this] { return state_->finished; });
  }
  if (finished) {
    state_->thread.join();
    stopped_how_ = Stopped::joined;
  } else {
    state_->thread.detach();
    stopped_how_ = Stopped::left_behind;
  }
  std::lock_guard<std::mutex> lock(state_->owner_mutex);
  state_->owner = nullptr;
  return stopped_how_;
}

}  // namespace veloria::fleet
