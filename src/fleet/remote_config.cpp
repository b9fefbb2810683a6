/*
 * Checks the text of remote.json key by key and builds a RemoteConfig from it. Faults are
 * collected rather than ending the reading, and the config is handed out only if there are none.
 * The order matters in one place: the certificate keys decide the default for TLS, and TLS decides
 * the default port.
 */
#include "fleet/remote_config.h"

#include "base/paths.h"
#include "base/platform.h"
#include "store/settings_format.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace veloria::fleet {
namespace {

using store::Json;

// A key that read_remote_config() looks up must also be listed here, or a file that uses it is
// refused as having an unknown key.
const std::set<std::string> kKeys = {
    "host",    "port",          "id",        "groups",   "tls",
    "ca_file", "password_file", "cert_file", "key_file", "keepalive_s"};

// Plain range comparisons keep the answer independent of the process's locale. They also keep "/",
// "+" and "#", which have a meaning in topics, out of the topics built from these names.
bool name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

std::string name_fault(const std::string& key, const Json& value) {
  return key + " must be 1 to 64 letters, digits, \"_\" or \"-\", not " + value.dump();
}

// The JSON library stores non-negative whole numbers as unsigned, and those count as integers too,
// hence the two tests. The bound of 2^31 comes before the cast: 18446744073709551615 would
// otherwise turn into -1. A number with a fraction part, even 8883.0, is a float and gives
// std::nullopt.
std::optional<std::int64_t> whole_number(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 1u << 31) {
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  return std::nullopt;
}

bool valid_host(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  // One colon is a port written into the host; an IPv6 address has more.
  if (std::count(host.begin(), host.end(), ':') == 1) return false;
  // Bytes of 0x80 and above fail whether char is signed (they are then negative, below the space)
  // or unsigned (above 0x7f). With the colon rule, "broker:1883" is refused and "::1" passes.
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return c > ' ' && c < 0x7f && c != '/' && c != '@'; });
}

// The keys of remote.json and the faults found in them so far.
class Reader {
 public:
  // Keeps references, so the entries, the folder and the fault list must outlive the reader. The
  // list is the one in the result, so a fault added here is reported without further copying.
  Reader(const store::Entries& entries, const std::string& folder, std::vector<std::string>& faults)
      : entries_(entries), folder_(folder), faults_(faults) {}

  // The pointer leads into the entries. A key whose value is JSON null is still found, so it is
  // refused as the wrong type and not taken as absent.
  const Json* find(const std::string& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
  }

  void file(const std::string& key, std::string& into) {
    const Json* value = find(key);
    if (!value) return;
    if (!value->is_string() || value->get_ref<const std::string&>().empty()) {
      faults_.push_back(key + " must be a file name, not " + value->dump());
      return;
    }
    const auto& name = value->get_ref<const std::string&>();
    const base::PathStyle style = base::system_path_style();
    // Only the name is worked out; whether the file exists is not checked here.
    into = base::is_absolute_path(name, style) ? name : base::join_path({folder_, name}, style);
  }

  void fault(std::string text) { faults_.push_back(std::move(text)); }

 private:
  const store::Entries& entries_;
  const std::string& folder_;
  std::vector<std::string>& faults_;
};

}  // namespace

bool is_valid_name(std::string_view name) {
  return !name.empty() && name.size() <= kLongestName &&
         std::all_of(name.begin(), name.end(), name_character);
}

std::string RemoteConfigReading::message() const {
  std::string text = std::string(kRemoteConfigName) + ":";
  for (std::size_t i = 0; i < faults.size(); ++i) text += (i ? "; " : " ") + faults[i];
  return text;
}

RemoteConfigReading read_remote_config(std::string_view text, const std::string& folder) {
  RemoteConfigReading reading;
  std::string problem;
  const auto entries = store::decode_settings(text, &problem);
  if (!entries) {
    reading.faults.push_back("not one JSON object (" + problem + ")");
    return reading;
  }
  for (const auto& [key, value] : *entries) {
    if (!kKeys.count(key)) reading.faults.push_back("unknown key \"" + key + "\"");
  }
  Reader read(*entries, folder, reading.faults);
  RemoteConfig config;

  if (const Json* host = read.find("host")) {
    if (host->is_string() && valid_host(host->get<std::string>())) {
      config.host = host->get<std::string>();
    } else {
      read.fault("host must be a host name or address without a scheme or port, not " +
                 host->dump());
    }
  } else {
    read.fault("host is missing");
  }

  if (const Json* id = read.find("id")) {
    if (id->is_string() && is_valid_name(id->get<std::string>())) {
      config.id = id->get<std::string>();
    } else {
      read.fault(name_fault("id", *id));
    }
  } else {
    read.fault("id is missing");
  }

  if (const Json* groups = read.find("groups")) {
    if (!groups->is_array()) {
      read.fault("groups must be a list of group names, not " + groups->dump());
    } else {
      for (const Json& group : *groups) {
        if (!group.is_string() || !is_valid_name(group.get<std::string>())) {
          read.fault(name_fault("each of groups", group));
        } else if (std::count(config.groups.begin(), config.groups.end(), group) > 0) {
          // The comparison is with the names accepted so far, so the first mention stays in its
          // place in the precedence order and each further one adds a fault: "a" listed three
          // times gives two.
          read.fault("groups lists " + group.dump() + " twice");
        } else {
          config.groups.push_back(group.get<std::string>());
        }
      }
    }
  }

  read.file("ca_file", config.ca_file);
  read.file("password_file", config.password_file);
  read.file("cert_file", config.cert_file);
  read.file("key_file", config.key_file);
  // These pairings ask whether a key is present, not whether its value was good, so one wrong
  // value can bring more than one fault.
  if (read.find("password_file") && read.find("cert_file")) {
    read.fault(
        "password_file and cert_file cannot both be given: the screen proves who it is "
        "one way");
  }
  if (read.find("cert_file") && !read.find("key_file")) {
    read.fault("cert_file needs key_file, the certificate's private key");
  }
  if (read.find("key_file") && !read.find("cert_file")) {
    read.fault("key_file needs cert_file, the certificate it is the key of");
  }

  // The default, which an explicit "tls" then overrides. With ca_file given and neither tls nor
  // port, TLS is on and the port below becomes 8883; with none of these keys it is off and the
  // port is 1883.
  config.tls = read.find("ca_file") || read.find("cert_file");
  if (const Json* tls = read.find("tls")) {
    if (!tls->is_boolean()) {
      read.fault("tls must be true or false, not " + tls->dump());
    } else {
      config.tls = tls->get<bool>();
      if (!config.tls && read.find("ca_file")) {
        read.fault("tls is false, but ca_file is only used over TLS");
      }
      if (!config.tls && read.find("cert_file")) {
        read.fault("tls is false, but cert_file is only used over TLS");
      }
    }
  }

  config.port = config.tls ? kDefaultTlsPort : kDefaultPlainPort;
  if (const Json* port = read.find("port")) {
    const auto number = whole_number(*port);
    if (number && *number >= 1 && *number <= 65535) {
      config.port = static_cast<int>(*number);
    } else {
      read.fault("port must be a whole number from 1 to 65535, not " + port->dump());
    }
  }

  if (const Json* keepalive = read.find("keepalive_s")) {
    const auto number = whole_number(*keepalive);
    if (number && *number >= kShortestKeepaliveSeconds && *number <= kLongestKeepaliveSeconds) {
      config.keepalive_s = static_cast<int>(*number);
    } else {
      read.fault("keepalive_s must be a whole number of seconds from 5 to 3600, not " +
                 keepalive->dump());
    }
  }

  // A refused value leaves its field at the default, so a config with faults looks usable but is
  // not what the file says. It is therefore dropped here.
  if (reading.faults.empty()) reading.config = std::move(config);
  return reading;
}

}  // namespace veloria::fleet
