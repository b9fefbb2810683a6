// The link against brokers of the tests' own (test_broker.h): retained states and commands, the
// reconnects, the credentials, the will, TLS failures and a stop while the broker never answers.
#include "fleet/broker_link.h"

#include "test_broker.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veloria::fleet {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The link's owner for the tests: keeps what the link told it.
class Recorder : public BrokerLink::Owner {
 public:
  // Both fields are owned strings because the kind arrives as a string_view, whose characters need
  // not outlive the call that brought it.
  struct Failure {
    std::string kind;
    std::string text;
  };

  void connected() override {
    // Counts each connection, the first as well as every reconnect, and never goes back. A test
    // for a reconnect therefore waits for 2, not for another 1.
    note([](Recorder& r) { ++r.connects_; });
  }
  void message(const std::string& topic, const std::string& payload, bool retained) override {
    note([&](Recorder& r) { r.messages_.push_back({topic, payload, retained}); });
  }
  void failed(std::string_view kind, const std::string& text) override {
    note([&](Recorder& r) { r.failures_.push_back({std::string(kind), text}); });
  }

  // Met by count connections or more, so one made before the wait began still counts and an extra
  // one does no harm.
  bool wait_connects(int count) {
    return wait([&] { return connects_ >= count; });
  }
  // Topic, payload and retained flag must all match in one message. The search covers everything
  // received since the Recorder was made, so the order of arrival does not matter and an early
  // message is found at once.
  bool wait_message(const std::string& topic, const std::string& payload, bool retained) {
    return wait([&] {
      for (const auto& m : messages_) {
        if (m.topic == topic && m.payload == payload && m.retained == retained) return true;
      }
      return false;
    });
  }
  bool wait_failure(const std::string& kind) {
    return wait([&] {
      for (const auto& f : failures_) {
        if (f.kind == kind) return true;
      }
      return false;
    });
  }
  // Used as the text of failed expectations. It takes the lock itself, so it must not be called
  // from a predicate given to wait() or a change given to note(): the mutex is not recursive.
  std::string failures() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const auto& f : failures_) all += f.kind + ": " + f.text + "\n";
    return all;
  }
  int connects() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connects_;
  }
  // Answers at once, without waiting for a message to come. A false is only worth something once a
  // later event shows that the topic's message would have arrived by then.
  bool has_topic(const std::string& topic) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& m : messages_) {
      if (m.topic == topic) return true;
    }
    return false;
  }

 private:
  // The one way the callbacks write to the fields: the change runs under the lock, and every
  // waiter then checks its condition again. The change must touch the fields directly, since the
  // locking readers would deadlock here.
  template <typename Change>
  void note(Change change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(*this);
    changed_.notify_all();
  }
  // The condition is checked before the first sleep and always with the lock held, so an event
  // that came earlier is not missed. Gives false when kPatience runs out with the condition still
  // unmet.
  bool wait(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, done);
  }

  // Guards the fields below it, which the link's callbacks write while the test's thread reads
  // them.
  std::mutex mutex_;
  std::condition_variable changed_;
  int connects_ = 0;
  // Only ever added to, like the failures: an expectation that something never came covers the
  // Recorder's whole life.
  std::vector<Watcher::Message> messages_;
  std::vector<Failure> failures_;
};

// Sets just what a link without TLS needs and leaves the other fields at their defaults. Tests add
// groups, TLS files or a password file to the result before they make the link.
RemoteConfig plain_config(int port, const std::string& id) {
  RemoteConfig config;
  config.host = "127.0.0.1";
  config.port = port;
  config.id = id;
  return config;
}

TEST(BrokerLink, ConnectsSaysOnlineAndReceivesRetainedStatesAndLaterCommands) {
  testing::TempDir folder;
  Broker broker(folder);
  broker.start();
  const std::string id = "kiosk-1";
  // Subscribed to "reported" from the start, so that it is already listening when the link
  // publishes there further down. The same client also plays the administrator who sets states and
  // sends commands.
  Watcher admin(broker.port(), {screen_topic(id, "reported")});
  // Set before the screen connects: the broker keeps them for it.
  admin.publish(screen_topic(id, "desired"), R"({"rev":3,"url":"https://a.example/"})", true);
  admin.publish(group_topic("lobby", "desired"), R"({"rev":7,"intervalTime":60000})", true);
  // The counterpart to the lobby: a retained state for a group that the config below leaves out.
  admin.publish(group_topic("other", "desired"), R"({"rev":1})", true);

  RemoteConfig config = plain_config(broker.port(), id);
  config.groups = {"lobby"};
  // Declared before the link, which takes it by reference, so that it is destroyed after it.
  Recorder owner;
  BrokerLink link(config, owner);
  // An assertion rather than an expectation: with no connection, each wait that follows would run
  // to its full time limit.
  ASSERT_TRUE(owner.wait_connects(1)) << owner.failures();
  // The retained flag is part of what is expected: these states come from the broker's store,
  // while the command below is sent to a live subscription and must arrive with the flag false.
  EXPECT_TRUE(owner.wait_message(screen_topic(id, "desired"),
                                 R"({"rev":3,"url":"https://a.example/"})", true));
  EXPECT_TRUE(owner.wait_message(group_topic("lobby", "desired"),
                                 R"({"rev":7,"intervalTime":60000})", true));

  // "online" is the broker's retained copy: a client that comes later still reads it.
  Watcher late(broker.port(), {screen_topic(id, "status")});
  EXPECT_TRUE(late.saw(screen_topic(id, "status"), "online"));

  admin.publish(screen_topic(id, "cmd"), R"({"id":"c1","op":"reload"})", false);
  EXPECT_TRUE(owner.wait_message(screen_topic(id, "cmd"), R"({"id":"c1","op":"reload"})", false));

  EXPECT_TRUE(link.publish(screen_topic(id, "reported"), R"({"rev":3})", true, 1));
  EXPECT_TRUE(admin.saw(screen_topic(id, "reported"), R"({"rev":3})"));

  EXPECT_EQ(link.stop(2s), BrokerLink::Stopped::joined);
  // After a stop the link has to refuse a message by returning false.
  EXPECT_FALSE(link.publish(screen_topic(id, "reported"), "{}", true, 1));
  // A group the screen is not in never reached it: had the link subscribed to it, its retained
  // state would have come before the command. An orderly stop leaves no failure.
  EXPECT_FALSE(owner.has_topic(group_topic("other", "desired")));
  EXPECT_EQ(owner.failures(), "");
}

TEST(BrokerLink, PublishWithoutABrokerIsRefusedAndTheRefusalIsReported) {
  testing::TempDir folder;
  Recorder owner;
  // No broker is started on this port, so the attempt to connect is refused by the system itself.
  BrokerLink link(plain_config(free_port(), "kiosk-2"), owner);
  EXPECT_TRUE(owner.wait_failure(kFailureRefused)) << owner.failures();
  // Comes after the wait for the failure, so the link has by then tried to connect and not merely
  // been made.
  EXPECT_FALSE(link.publish(screen_topic("kiosk-2", "reported"), "{}", true, 1));
  EXPECT_EQ(link.stop(2s), BrokerLink::Stopped::joined);
  EXPECT_EQ(owner.connects(), 0);
}

TEST(BrokerLink, ConnectsAgainByItselfAfterTheBrokerWasGone) {
  testing::TempDir folder;
  Broker broker(folder);
  broker.start();
  const std::string id = "kiosk-3";
  Recorder owner;
  BrokerLink link(plain_config(broker.port(), id), owner);
  ASSERT_TRUE(owner.wait_connects(1)) << owner.failures();

  broker.stop();
  // The loss has to be reported by the link itself: the test publishes nothing that could fail
  // first.
  EXPECT_TRUE(owner.wait_failure(kFailureLost)) << owner.failures();
  // Checked without a wait of its own, so the link must already count as disconnected when the
  // owner learns of the loss.
  EXPECT_FALSE(link.is_connected());
  // Keeps the broker away for a while, so that the link faces a real outage and not just a quick
  // restart.
  std::this_thread::sleep_for(2s);
  broker.start();

  // The count still holds the connection from before the outage, so 2 means one reconnect.
  ASSERT_TRUE(owner.wait_connects(2)) << owner.failures();
  // The broker keeps nothing across its restart: "online" is there because the link said it again.
  Watcher watcher(broker.port(), {screen_topic(id, "status")});
  EXPECT_TRUE(watcher.saw(screen_topic(id, "status"), "online"));
  EXPECT_TRUE(link.is_connected());
}

TEST(BrokerLink, GivesTheScreensIdAndThePasswordFromItsFile) {
  testing::TempDir folder;
  const std::string id = "kiosk-7";
  const std::string passwords = folder / "broker.passwd";
  // -c creates the password file and -b takes the password from the command line, where the single
  // quotes keep "right horse" one argument. The chmod lets a broker that runs as another user read
  // the file. A missing tool gives a status other than 0 and ends the test here.
  ASSERT_EQ(std::system(("mosquitto_passwd -b -c " + passwords + " " + id +
                         " 'right horse' >/dev/null 2>&1 && chmod 644 " + passwords)
                            .c_str()),
            0);
  Broker broker(folder);
  // With anonymous clients refused, a link that left its credentials out could not connect by
  // accident.
  broker.start("allow_anonymous false\npassword_file " + passwords + "\n");

  struct Case {
    const char* what;
    const char* file_text;  // nullptr: no such file
    bool connects;
  };
  const Case cases[] = {
      {"the password on the file's first line", "right horse\nnot this line\n", true},
      {"the same with a Windows line break", "right horse\r\n", true},
      {"a wrong password", "wrong horse\n", false},
      {"a password file that cannot be read", nullptr, false},
  };
  // Gives each case a file name of its own, password-0 to password-3. The last case writes no
  // file, so it must not find one left by an earlier case.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoteConfig config = plain_config(broker.port(), id);
    config.password_file = folder / ("password-" + std::to_string(n++));
    if (c.file_text) write_file(config.password_file, c.file_text);
    Recorder owner;
    BrokerLink link(config, owner);
    if (c.connects) {
      EXPECT_TRUE(owner.wait_connects(1)) << owner.failures();
    } else {
      // A password the broker rejects and a password file that cannot be read are reported as the
      // same kind, and neither may lead to a connection.
      EXPECT_TRUE(owner.wait_failure(kFailureCredentials)) << owner.failures();
      EXPECT_EQ(owner.connects(), 0);
    }
    // Ends this link before the next case makes one with the same id.
    EXPECT_EQ(link.stop(2s), BrokerLink::Stopped::joined);
  }
}

TEST(BrokerLink, AProcessKilledWithItsLinkLeavesOfflineOnItsStatus) {
  testing::TempDir folder;
  Broker broker(folder);
  broker.start();
  const std::string id = "kiosk-4";
  Watcher watcher(broker.port(), {screen_topic(id, "status")});
  // A separate process, because the will is what is tested: the broker publishes it when a client
  // vanishes, but drops it when the client says goodbye as in an orderly stop.
  testing::Child holder(testing::helper_program("veloria_fleet_link_holder"),
                        {std::to_string(broker.port()), id});
  ASSERT_TRUE(holder.started());
  // Waits until the holder's link is up. Killed any earlier, it might not have given the broker
  // its will yet.
  ASSERT_EQ(holder.read_line(), "connected");
  // Seen before the kill, so that the "offline" below is a change made by the kill and not an
  // older state.
  EXPECT_TRUE(watcher.saw(screen_topic(id, "status"), "online"));

  holder.kill();
  EXPECT_TRUE(holder.wait_killed());
  EXPECT_TRUE(watcher.saw(screen_topic(id, "status"), "offline"));
}

TEST(BrokerLink, ATlsFailureIsReportedAndTriedAgainUntilTheBrokerIsTrusted) {
  testing::TempDir folder;
  // Two unrelated authorities: the link is told to trust this one, while the broker first shows a
  // certificate from the other.
  const Certificates trusted = make_certificates(folder, "trusted");
  const Certificates stranger = make_certificates(folder, "stranger");
  Broker broker(folder);
  broker.start(tls_settings(stranger));

  RemoteConfig config = plain_config(broker.port(), "kiosk-5");
  config.tls = true;
  config.ca_file = trusted.ca;
  Recorder owner;
  BrokerLink link(config, owner);
  ASSERT_TRUE(owner.wait_failure(kFailureTls)) << owner.failures();
  EXPECT_EQ(owner.connects(), 0);
  // The kind alone would also fit other TLS faults. This is OpenSSL's wording for a certificate
  // that did not verify, so the failure is the intended one.
  EXPECT_NE(owner.failures().find("certificate verify failed"), std::string::npos)
      << owner.failures();

  // The same link, not made again: it keeps trying and takes the broker it trusts.
  broker.stop();
  // The link keeps the port it was given when it was made, so the broker has to come back on that
  // same port.
  broker.start(tls_settings(trusted));
  // 1 and not 2: the attempts against the stranger's certificate never counted as connections.
  ASSERT_TRUE(owner.wait_connects(1)) << owner.failures();
  EXPECT_TRUE(link.is_connected());
}

TEST(BrokerLink, ShowsItsClientCertificateAndTrustsOnlyItsAuthority) {
  testing::TempDir folder;
  const Certificates trusted = make_certificates(folder, "trusted");
  Broker broker(folder);
  // Makes the broker demand a certificate from the client too, so the check runs in both
  // directions.
  broker.start(tls_settings(trusted) + "require_certificate true\n");

  struct Case {
    const char* what;
    bool own_ca;  // false: the system's certificate authorities, which know nothing of the test's
    bool client_certificate;
    bool connects;
  };
  // Each failing case differs from the first in a single field, so its failure can be put down to
  // that field.
  const Case cases[] = {
      {"its authority and its client certificate", true, true, true},
      {"no client certificate for a broker that asks for one", true, false, false},
      {"the system's authorities for a broker they did not certify", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoteConfig config = plain_config(broker.port(), "kiosk-8");
    config.tls = true;
    // Left empty otherwise, which is how a link is told to use the system's authorities.
    if (c.own_ca) config.ca_file = trusted.ca;
    if (c.client_certificate) {
      config.cert_file = trusted.client_certificate;
      config.key_file = trusted.client_key;
    }
    Recorder owner;
    BrokerLink link(config, owner);
    if (c.connects) {
      EXPECT_TRUE(owner.wait_connects(1)) << owner.failures();
    } else {
      // One kind serves both directions: the broker turning the client away, and the client
      // turning the broker away.
      EXPECT_TRUE(owner.wait_failure(kFailureTls)) << owner.failures();
      EXPECT_EQ(owner.connects(), 0);
    }
    EXPECT_EQ(link.stop(2s), BrokerLink::Stopped::joined);
  }
}

TEST(BrokerLink, StopsWithinItsBoundWhileTheBrokerNeverAnswers) {
  // A listener that takes the connection and never says a word: the link waits for the
  // broker's answer to its CONNECT when it is asked to stop.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port. getsockname below writes the chosen one back into
  // address, from where the link's config takes it.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);

  Recorder owner;
  // Held by pointer so that it can be destroyed before the sockets are closed. Closing them first
  // would end the silence the link is meant to face.
  auto link = std::make_unique<BrokerLink>(plain_config(ntohs(address.sin_port), "kiosk-6"), owner);
  // Blocks until the link has opened its connection, so no sleep is needed to meet it at the right
  // moment.
  const int taken = ::accept(silent, nullptr, nullptr);
  ASSERT_GE(taken, 0);
  // Its CONNECT has arrived: the link is in the middle of connecting.
  char first_byte = 0;
  ASSERT_EQ(::recv(taken, &first_byte, 1, 0), 1);
  // The first byte of an MQTT packet has the packet type in its upper four bits. CONNECT is type 1
  // with no flags set, which gives 1 << 4 = 0x10.
  EXPECT_EQ(static_cast<unsigned char>(first_byte), 0x10);

  constexpr auto kBound = 3s;
  const auto asked = Clock::now();
  const BrokerLink::Stopped stopped = link->stop(kBound);
  // The two seconds on top allow for a slow machine: with a bound of 3 s, the check fails from 5 s
  // on.
  EXPECT_LT(Clock::now() - asked, kBound + 2s);
  // Returning in time is not enough: the link's work must really have ended, not been left behind
  // when the bound ran out.
  EXPECT_EQ(stopped, BrokerLink::Stopped::joined);
  EXPECT_EQ(owner.connects(), 0);
  link.reset();
  ::close(taken);
  ::close(silent);
}

}  // namespace
}  // namespace veloria::fleet
