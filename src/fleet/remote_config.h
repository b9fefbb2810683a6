// remote.json: how this screen reaches the broker that sets many screens. It lives beside
// store.json in the config folder and holds only what is never set remotely. Without it the link
// stays off. Pure; any thread.
//
// The file is one JSON object, read with the settings file's strict reader
// (store/settings_format.h). Its keys:
//   host           required; the broker's host name or address, without a scheme or port
//                  (printable ASCII without spaces, "/" or "@", not one ":" alone, at most 253
//                  characters)
//   id             required; the screen's name, also its client id and user name on the broker
//   groups         a list of group names, in rising precedence; none by default
//   port           a whole number from 1 to 65535; 8883 with TLS, 1883 without by default
//   tls            true or false; true by default when ca_file or cert_file is given, false
//                  otherwise. True without ca_file trusts the system's certificate authorities.
//   ca_file        the certificate authority the broker's certificate must come from
//   password_file  a file whose content (less a final line break) is the password
//   cert_file      the client certificate, with key_file its private key
//   keepalive_s    whole seconds from 5 to 3600 between signs of life; 30 by default
// The id and each group name are 1 to 64 ASCII letters, digits, "_" and "-": each is one level of
// a topic. File names are texts, not empty; a relative one is taken from the folder remote.json
// is in.
//
// Refused, each with a sentence naming the key: a file that is not one JSON object, a key not in
// the list (a misspelt key would otherwise go unnoticed), a missing host or id, a value of the
// wrong type or out of its range, a group named twice, password_file together with cert_file
// (one way to prove who the screen is), cert_file without key_file or key_file without cert_file,
// and tls false together with ca_file or cert_file (both only mean something over TLS). Neither
// password_file nor cert_file is allowed: the screen then gives its id as its user name alone,
// for a broker that lets it in so. Every fault found is reported, not only the first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veloria::fleet {

inline constexpr char kRemoteConfigName[] = "remote.json";

inline constexpr int kDefaultTlsPort = 8883;
inline constexpr int kDefaultPlainPort = 1883;
inline constexpr int kDefaultKeepaliveSeconds = 30;
inline constexpr int kShortestKeepaliveSeconds = 5;
inline constexpr int kLongestKeepaliveSeconds = 3600;
inline constexpr std::size_t kLongestName = 64;

struct RemoteConfig {
  std::string host;
  int port = kDefaultPlainPort;
  std::string id;
  std::vector<std::string> groups;
  // Absolute file names; empty where not given.
  std::string password_file;
  std::string cert_file;
  std::string key_file;
  std::string ca_file;
  bool tls = false;
  int keepalive_s = kDefaultKeepaliveSeconds;
};

struct RemoteConfigReading {
  std::optional<RemoteConfig> config;  // set when the file is sound
  std::vector<std::string> faults;     // each in English, naming its key; empty when sound

  // The faults as one line for standard error: "remote.json: <fault>; <fault>".
  std::string message() const;
};

// Reads the text of remote.json; `folder` is the folder it is in (for relative file names).
RemoteConfigReading read_remote_config(std::string_view text, const std::string& folder);

// Whether `name` may be a screen's id or a group's name (see above).
bool is_valid_name(std::string_view name);

}  // namespace veloria::fleet
