// A broker of the tests' own for the fleet's tests: /usr/sbin/mosquitto started with a
// configuration the test writes, its only listener on 127.0.0.1 at a free port, stopped by its
// process; certificate authorities made with openssl at test time; and a plain libmosquitto
// client of the test's own that publishes and keeps what arrives. The certificates are readable
// by all and the log writable by all, for a broker started as root drops to its own user.
#pragma once

#include "../temp_dir.h"
#include "system.h"

#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veloria::fleet::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Bounds for what takes milliseconds when all is well: generous, for busy machines and the
// sanitizers. A reconnect waits the link's back-off (1 s, then 2 s) on top.
constexpr auto kPatience = 20s;

// A port no listener holds now: the system's pick for a socket bound to port 0.
inline int free_port() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(probe);
  return port;
}

inline bool accepts(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected =
      ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return connected;
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Waits until `done` holds, checking every 20 ms; false after `bound`.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds bound = kPatience) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A certificate authority, a server certificate from it for 127.0.0.1 and localhost, and a client
// certificate from it for the screen "kiosk-8", made with the openssl command in `folder` under
// `name`.
struct Certificates {
  std::string ca;
  std::string certificate;
  std::string key;
  std::string client_certificate;
  std::string client_key;
};

inline Certificates make_certificates(const testing::TempDir& folder, const std::string& name) {
  const std::string base = folder / name;
  write_file(base + "-ext.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // A certificate `who` for the subject `subject`, from the authority.
  const auto issued = [&](const std::string& who, const std::string& subject,
                          const std::string& extensions) {
    return " && openssl req" + ec + " -keyout " + base + "-" + who + ".key -out " + base + "-" +
           who + ".csr -subj /CN=" + subject + " && openssl x509 -req -in " + base + "-" + who +
           ".csr -CA " + base + "-ca.crt -CAkey " + base + "-ca.key -CAcreateserial -out " + base +
           "-" + who + ".crt -days 2" + extensions;
  };
  const std::string commands = "openssl req -x509" + ec + " -keyout " + base + "-ca.key -out " +
                               base + "-ca.crt -days 2 -subj /CN=" + name + "-ca" +
                               issued("server", "localhost", " -extfile " + base + "-ext.cnf") +
                               issued("client", "kiosk-8", "") + " && chmod 644 " + base + "-*";
  EXPECT_EQ(std::system(("(" + commands + ") >/dev/null 2>&1").c_str()), 0) << commands;
  return {base + "-ca.crt", base + "-server.crt", base + "-server.key", base + "-client.crt",
          base + "-client.key"};
}

// A listener's settings for TLS with the server certificate of `certificates`.
inline std::string tls_settings(const Certificates& certificates) {
  return std::string("allow_anonymous true\ncafile ") + certificates.ca + "\ncertfile " +
         certificates.certificate + "\nkeyfile " + certificates.key + "\n";
}

// A broker of the test's own on 127.0.0.1; one port for its whole life, so that it can be
// stopped and started again where a link expects it.
class Broker {
 public:
  static constexpr char kAnonymous[] = "allow_anonymous true\n";

  explicit Broker(const testing::TempDir& folder) : folder_(folder), port_(free_port()) {}
  ~Broker() { stop(); }

  int port() const { return port_; }

  // Starts it with the listener's `settings` and waits until it accepts.
  void start(const std::string& settings = kAnonymous) {
    const std::string config = folder_ / ("broker-" + std::to_string(starts_++) + ".conf");
    const std::string text = "persistence false\nlog_dest file " + (folder_ / "broker.log") +
                             "\nlog_type all\nlistener " + std::to_string(port_) + " 127.0.0.1\n" +
                             settings;
    write_file(config, text);
    // Started as root, the broker drops to its own user: it must still be able to write its log.
    const std::string log = folder_ / "broker.log";
    if (!std::filesystem::exists(log)) write_file(log, "");
    std::filesystem::permissions(
        log, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                 std::filesystem::perms::group_read | std::filesystem::perms::group_write |
                 std::filesystem::perms::others_read | std::filesystem::perms::others_write);
    broker_ = std::make_unique<testing::Child>("/usr/sbin/mosquitto",
                                               std::vector<std::string>{"-c", config});
    ASSERT_TRUE(broker_->started());
    ASSERT_TRUE(eventually([this] { return accepts(port_); })) << "the broker did not start";
  }

  // Kills it by its process.
  void stop() {
    if (!broker_) return;
    broker_->kill();
    broker_->wait_killed();
    broker_.reset();
  }

 private:
  const testing::TempDir& folder_;
  const int port_;
  int starts_ = 0;
  std::unique_ptr<testing::Child> broker_;
};

// A plain client of the test's own, on libmosquitto's own loop thread: it publishes and keeps
// what arrives on the topics it subscribed to.
class Watcher {
 public:
  struct Message {
    std::string topic;
    std::string payload;
    bool retained;
  };

  Watcher(int port, std::vector<std::string> topics) : topics_(std::move(topics)) {
    mosquitto_lib_init();
    client_ = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int result) {
      if (result != 0) return;
      for (const auto& topic : static_cast<Watcher*>(self)->topics_) {
        mosquitto_subscribe(client, nullptr, topic.c_str(), 1);
      }
    });
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
      static_cast<Watcher*>(self)->note([](Watcher& w) { ++w.subscribed_; });
    });
    mosquitto_publish_callback_set(client_, [](mosquitto*, void* self, int) {
      static_cast<Watcher*>(self)->note([](Watcher& w) { ++w.published_; });
    });
    mosquitto_message_callback_set(
        client_, [](mosquitto*, void* self, const mosquitto_message* message) {
          Message kept{message->topic, std::string(), message->retain};
          if (message->payloadlen > 0) {
            kept.payload.assign(static_cast<const char*>(message->payload),
                                static_cast<std::size_t>(message->payloadlen));
          }
          static_cast<Watcher*>(self)->note([&](Watcher& w) { w.messages_.push_back(kept); });
        });
    EXPECT_EQ(mosquitto_connect(client_, "127.0.0.1", port, 30), MOSQ_ERR_SUCCESS);
    EXPECT_EQ(mosquitto_loop_start(client_), MOSQ_ERR_SUCCESS);
    EXPECT_TRUE(wait([this] { return subscribed_ >= static_cast<int>(topics_.size()); }))
        << "the watcher did not subscribe";
  }
  ~Watcher() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
  }

  // Publishes (QoS 1) and waits until the broker has it.
  void publish(const std::string& topic, const std::string& payload, bool retained) {
    int before;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      before = published_;
    }
    ASSERT_EQ(mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                payload.data(), 1, retained),
              MOSQ_ERR_SUCCESS);
    ASSERT_TRUE(wait([&] { return published_ > before; })) << "the broker did not take " << topic;
  }

  // Waits for a message on `topic` whose payload `matches`; true when one came.
  bool saw_matching(const std::string& topic,
                    const std::function<bool(const std::string& payload)>& matches) {
    return wait([&] {
      for (const auto& m : messages_) {
        if (m.topic == topic && matches(m.payload)) return true;
      }
      return false;
    });
  }

  // Waits until `count` messages have come on `topic`; true when they have.
  bool saw_count(const std::string& topic, std::size_t count) {
    return wait([&] {
      std::size_t seen = 0;
      for (const auto& m : messages_) seen += m.topic == topic ? 1 : 0;
      return seen >= count;
    });
  }

  // The payloads that came on `topic` so far, oldest first.
  std::vector<std::string> payloads(const std::string& topic) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> found;
    for (const auto& m : messages_) {
      if (m.topic == topic) found.push_back(m.payload);
    }
    return found;
  }

  // Waits for a message on `topic` with `payload`; true when one came.
  bool saw(const std::string& topic, const std::string& payload) {
    return wait([&] {
      for (const auto& m : messages_) {
        if (m.topic == topic && m.payload == payload) return true;
      }
      return false;
    });
  }

 private:
  template <typename Change>
  void note(Change change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(*this);
    changed_.notify_all();
  }
  bool wait(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, done);
  }

  const std::vector<std::string> topics_;
  mosquitto* client_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  int subscribed_ = 0;
  int published_ = 0;
  std::vector<Message> messages_;
};

}  // namespace veloria::fleet::test
