// The link of one screen to the MQTT broker: a libmosquitto client (MQTT 3.1.1, clean session)
// made from remote.json (remote_config.h), on a thread of its own named "fleet-link".
//
// The thread connects, runs mosquitto_loop and, after every failure of any kind (connection
// refused, name unknown, TLS, credentials refused, connection lost), connects again after the
// delay rules/recovery_brake.h gives: 1 s doubling up to a minute, forgotten at each good connect.
// Not mosquitto_loop_start: its thread ends for good at the first TLS failure, so a screen that
// starts with its clock behind (before NTP has set it) would stay offline until restarted.
//
// The broker holds the will "offline" (retained, QoS 1) on veloria/v1/screen/<id>/status for a
// link that ends without a word. At every connect the link publishes "online" there (retained)
// and subscribes to the screen's desired state, each group's desired state and the screen's
// commands (QoS 1). Topics are under veloria/v1/; topic_of() and the names below write them.
#pragma once

#include "fleet/remote_config.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace veloria::fleet {

// The kinds of the link's own failures, as BrokerLink::Owner::failed() names them.
inline constexpr char kFailureRefused[] = "refused";           // no broker at that address
inline constexpr char kFailureNameUnknown[] = "name unknown";  // the host name did not resolve
inline constexpr char kFailureTls[] = "tls";                   // the TLS handshake failed
inline constexpr char kFailureCredentials[] = "credentials";   // the broker refused who we are
inline constexpr char kFailureLost[] = "lost";                 // a good connection ended

inline constexpr char kTopicRoot[] = "veloria/v1/";
inline constexpr char kStatusOnline[] = "online";
inline constexpr char kStatusOffline[] = "offline";

// "veloria/v1/screen/<id>/<leaf>".
std::string screen_topic(const std::string& id, std::string_view leaf);
// "veloria/v1/group/<group>/<leaf>".
std::string group_topic(const std::string& group, std::string_view leaf);

class BrokerLink {
 public:
  // What the link tells its owner. Every call comes on the link's own thread, never two at once,
  // and none after stop() has returned; a call must not wait on the link (stop() from inside one
  // would wait for itself).
  class Owner {
   public:
    virtual ~Owner() = default;
    // The broker took the connection; "online" and the subscriptions are on their way.
    virtual void connected() = 0;
    // A message on one of the subscribed topics. `retained`: the broker's stored copy, delivered
    // at subscription (a state set before this connect), not a new publication.
    virtual void message(const std::string& topic, const std::string& payload, bool retained) = 0;
    // A failure of one of the kinds above, with the library's words for it. The link connects
    // again by itself.
    virtual void failed(std::string_view kind, const std::string& text) = 0;
  };

  // Starts the link's thread, which starts connecting at once. `owner` must outlive stop().
  BrokerLink(RemoteConfig config, Owner& owner);
  // Stops with kDefaultStopBound unless stop() was called.
  ~BrokerLink();
  BrokerLink(const BrokerLink&) = delete;
  BrokerLink& operator=(const BrokerLink&) = delete;

  static constexpr std::chrono::milliseconds kDefaultStopBound{1000};

  // Queues a message for the broker; the link's thread sends it. Any thread. False when the
  // link is not connected (nothing is queued then) or the library refused it.
  bool publish(const std::string& topic, const std::string& payload, bool retained, int qos);

  // publish() at QoS 1, then waits up to `bound` for the broker's acknowledgement. Any thread but
  // the link's own. True when the broker has the message.
  bool publish_acknowledged(const std::string& topic, const std::string& payload, bool retained,
                            std::chrono::milliseconds bound);

  // Whether the broker has taken the connection and it has not ended since. Any thread.
  bool is_connected() const;

  enum class Stopped {
    joined,       // the thread has ended
    left_behind,  // still stuck (a name look-up, a connect) after the bound: it was detached,
                  // and ends by itself later without calling the owner
  };
  // Disconnects (the broker then drops the will: an orderly end says "offline" itself first) and
  // waits up to `bound` for the thread. Any thread but the link's own; a second call answers as
  // the first did.
  Stopped stop(std::chrono::milliseconds bound);

  struct State;

 private:
  std::shared_ptr<State> state_;
  bool stopped_ = false;
  Stopped stopped_how_ = Stopped::joined;
};

}  // namespace veloria::fleet
