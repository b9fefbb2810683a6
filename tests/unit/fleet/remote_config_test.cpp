// remote.json: each key, the defaults, and every fault named with its key.
#include "fleet/remote_config.h"

#include "base/paths.h"
#include "base/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloria::fleet {
namespace {

// The files named are this system's paths: an absolute one as it is, a relative one beside
// remote.json.
const bool kWindows = base::system_path_style() == base::PathStyle::windows;
// Only a text that paths are joined to: these tests read no file, so the folder need not exist.
const std::string kFolder = kWindows
                                ? "C:\\Users\\kiosk\\AppData\\Roaming\\de.quendrel.veloria-display"
                                : "/home/kiosk/.config/de.quendrel.veloria-display";
// A forward slash on Windows too, because this goes into JSON text, where a single backslash would
// start an escape. "C:/" is still an absolute path there.
const std::string kRoot = kWindows ? "C:/" : "/";
const std::string kSeparator = kWindows ? "\\" : "/";

// For texts that must have no fault. If one has, the expectation fails with the faults' own words,
// and the default config lets the caller go on without dereferencing an empty optional.
RemoteConfig sound(const std::string& text) {
  const auto reading = read_remote_config(text, kFolder);
  EXPECT_TRUE(reading.faults.empty()) << text << ": " << reading.message();
  return reading.config.value_or(RemoteConfig{});
}

TEST(RemoteConfig, TheSmallestFileTakesEveryDefault) {
  const RemoteConfig config = sound(R"({"host": "broker.lan", "id": "lobby-1"})");
  EXPECT_EQ(config.host, "broker.lan");
  EXPECT_EQ(config.id, "lobby-1");
  EXPECT_TRUE(config.groups.empty());
  EXPECT_FALSE(config.tls);
  // 1883 is the registered port for MQTT without TLS, 8883 the one for MQTT over TLS.
  EXPECT_EQ(config.port, 1883);
  EXPECT_EQ(config.keepalive_s, 30);
  EXPECT_EQ(config.password_file, "");
  EXPECT_EQ(config.cert_file, "");
  EXPECT_EQ(config.key_file, "");
  EXPECT_EQ(config.ca_file, "");
}

TEST(RemoteConfig, ReadsEveryKey) {
  // The text is put together from pieces so that the absolute path suits the system the test runs
  // on.
  const RemoteConfig config = sound(R"({"host": "10.0.0.5", "port": 18883, "id": "Hall_2",
      "groups": ["building-a", "floor3"], "ca_file": ")" +
                                    kRoot + R"(etc/veloria/ca.pem",
      "password_file": "screen.pass", "tls": true, "keepalive_s": 3600})");
  EXPECT_EQ(config.host, "10.0.0.5");
  EXPECT_EQ(config.port, 18883);
  EXPECT_EQ(config.id, "Hall_2");
  EXPECT_EQ(config.groups, (std::vector<std::string>{"building-a", "floor3"}));
  // An absolute path comes back exactly as written, with its forward slashes kept even on Windows.
  EXPECT_EQ(config.ca_file, kRoot + "etc/veloria/ca.pem");
  EXPECT_EQ(config.password_file, kFolder + kSeparator + "screen.pass");  // beside remote.json
  EXPECT_TRUE(config.tls);
  EXPECT_EQ(config.keepalive_s, 3600);

  // A second file is needed because a password file and a client certificate cannot be given
  // together. Its keepalive of 5 is the lower bound, as 3600 above is the upper one.
  const RemoteConfig certified = sound(R"({"host": "b", "id": "x", "cert_file": ")" + kRoot +
                                       R"(k/c.pem", "key_file": "c.key", "keepalive_s": 5})");
  EXPECT_EQ(certified.cert_file, kRoot + "k/c.pem");
  EXPECT_EQ(certified.key_file, kFolder + kSeparator + "c.key");
  EXPECT_EQ(certified.keepalive_s, 5);

  // An IPv6 address is full of colons, yet it is a valid host, while "b:1883" is refused for its
  // port. A colon alone can therefore not be the test.
  EXPECT_EQ(sound(R"({"host": "fd00::5", "id": "x"})").host, "fd00::5");
}

TEST(RemoteConfig, TlsAndPortDefaultsFollowWhatIsGiven) {
  struct Case {
    // Put in right after the id, which is why each text that is not empty starts with a comma.
    std::string extra;
    bool tls;
    int port;
  };
  // A certificate file turns TLS on by itself, and TLS moves the default port: "ca_file" alone
  // gives true and 8883. A port that is given always wins, so the same file with port 1883 means
  // TLS on 1883. A password file does not turn TLS on.
  const std::vector<Case> cases = {
      {"", false, 1883},
      {R"(, "tls": true)", true, 8883},  // the system's certificate authorities
      {R"(, "tls": false)", false, 1883},
      {R"(, "ca_file": "ca.pem")", true, 8883},
      {R"(, "cert_file": "c.pem", "key_file": "c.key")", true, 8883},
      {R"(, "ca_file": "ca.pem", "port": 1883)", true, 1883},
      {R"(, "password_file": "p")", false, 1883},
      {R"(, "tls": true, "port": 443)", true, 443},
  };
  for (const Case& c : cases) {
    const RemoteConfig config = sound(R"({"host": "b", "id": "x")" + c.extra + "}");
    EXPECT_EQ(config.tls, c.tls) << c.extra;
    EXPECT_EQ(config.port, c.port) << c.extra;
  }
}

TEST(RemoteConfig, NamesAreOneTo64LettersDigitsUnderscoresAndHyphens) {
  EXPECT_TRUE(is_valid_name("a"));
  EXPECT_TRUE(is_valid_name("Lobby_Screen-07"));
  // The longest name allowed; 65 letters are among those refused below.
  EXPECT_TRUE(is_valid_name(std::string(64, 'z')));
  // "/", "+" and "#" have a meaning of their own in MQTT topics, as separator and wildcards. The
  // letter with an accent shows that only ASCII letters count.
  const std::vector<std::string> refused = {"",  std::string(65, 'z'), "a b", "a/b", "a+",
                                            "#", "caf\xC3\xA9",        "a.b"};
  for (const std::string& name : refused) {
    EXPECT_FALSE(is_valid_name(name)) << name;
  }
}

TEST(RemoteConfig, EachBadValueIsAFaultNamingItsKey) {
  struct Case {
    std::string text;
    // The beginning of the expected fault. Many cases leave off the end, which quotes the value
    // found.
    std::string fault;
  };
  // Each text has a single mistake. A key of the wrong type still counts as given: with "key_file"
  // null, only its type is reported and not also that cert_file needs it. Numbers are judged as
  // written, so a port of 1883.0 is refused, and 18446744073709551615 must not slip through by
  // being cut down to a smaller integer. A value may also be fine alone and wrong beside another,
  // as "ca_file" is with "tls" false.
  const std::vector<Case> cases = {
      {"", "not one JSON object ("},
      {"[]", "not one JSON object ("},
      {R"({"host": "b", "id": "x",})", "not one JSON object ("},
      {R"({"id": "x"})", "host is missing"},
      {R"({"host": "b"})", "id is missing"},
      {R"({"host": "", "id": "x"})", "host must be a host name or address"},
      {R"({"host": "mqtts://b", "id": "x"})", "host must be a host name or address"},
      {R"({"host": "user@b", "id": "x"})", "host must be a host name or address"},
      {R"({"host": "b c", "id": "x"})", "host must be a host name or address"},
      {R"({"host": "b:1883", "id": "x"})", "host must be a host name or address"},
      {R"({"host": 5, "id": "x"})",
       "host must be a host name or address without a scheme or "
       "port, not 5"},
      {R"({"host": "b", "id": "lobby/1"})",
       R"(id must be 1 to 64 letters, digits, "_" or "-", not "lobby/1")"},
      {R"({"host": "b", "id": ""})", "id must be 1 to 64"},
      {R"({"host": "b", "id": 7})", "id must be 1 to 64"},
      {R"({"host": "b", "id": "x", "groups": "lobby"})",
       R"(groups must be a list of group names, not "lobby")"},
      {R"({"host": "b", "id": "x", "groups": ["a", "b+"]})",
       R"(each of groups must be 1 to 64 letters, digits, "_" or "-", not "b+")"},
      {R"({"host": "b", "id": "x", "groups": [1]})", "each of groups must be 1 to 64"},
      {R"({"host": "b", "id": "x", "groups": ["a", "b", "a"]})", R"(groups lists "a" twice)"},
      {R"({"host": "b", "id": "x", "port": 0})",
       "port must be a whole number from 1 to 65535, not 0"},
      {R"({"host": "b", "id": "x", "port": 65536})", "port must be a whole number"},
      {R"({"host": "b", "id": "x", "port": -1})", "port must be a whole number"},
      {R"({"host": "b", "id": "x", "port": 1883.0})", "port must be a whole number"},
      {R"({"host": "b", "id": "x", "port": "1883"})", "port must be a whole number"},
      {R"({"host": "b", "id": "x", "port": 18446744073709551615})", "port must be a whole"},
      {R"({"host": "b", "id": "x", "tls": "yes"})", R"(tls must be true or false, not "yes")"},
      {R"({"host": "b", "id": "x", "tls": false, "ca_file": "ca.pem"})",
       "tls is false, but ca_file is only used over TLS"},
      {R"({"host": "b", "id": "x", "tls": false, "cert_file": "c", "key_file": "k"})",
       "tls is false, but cert_file is only used over TLS"},
      {R"({"host": "b", "id": "x", "ca_file": ""})", R"(ca_file must be a file name, not "")"},
      {R"({"host": "b", "id": "x", "password_file": 3})", "password_file must be a file name"},
      {R"({"host": "b", "id": "x", "cert_file": ["c"], "key_file": "k"})",
       "cert_file must be a file name"},
      {R"({"host": "b", "id": "x", "cert_file": "c", "key_file": null})",
       "key_file must be a file name"},
      {R"({"host": "b", "id": "x", "password_file": "p", "cert_file": "c", "key_file": "k"})",
       "password_file and cert_file cannot both be given"},
      {R"({"host": "b", "id": "x", "cert_file": "c"})", "cert_file needs key_file"},
      {R"({"host": "b", "id": "x", "key_file": "k"})", "key_file needs cert_file"},
      {R"({"host": "b", "id": "x", "keepalive_s": 4})",
       "keepalive_s must be a whole number of seconds from 5 to 3600, not 4"},
      {R"({"host": "b", "id": "x", "keepalive_s": 3601})", "keepalive_s must be"},
      {R"({"host": "b", "id": "x", "keepalive_s": 30.5})", "keepalive_s must be"},
      {R"({"host": "b", "id": "x", "prot": 1883})", R"(unknown key "prot")"},
      {R"({"host": "b", "id": "x", "url": "https://x/"})", R"(unknown key "url")"},
  };
  for (const Case& c : cases) {
    const auto reading = read_remote_config(c.text, kFolder);
    // One fault is enough for no config at all: there is no falling back to a default for the bad
    // key.
    EXPECT_FALSE(reading.config) << c.text;
    // Exactly one, so that a mistake does not bring further faults in its wake. It has to stop the
    // test, because the next line reads the first fault.
    ASSERT_EQ(reading.faults.size(), 1u) << c.text << ": " << reading.message();
    EXPECT_EQ(reading.faults[0].rfind(c.fault, 0), 0u) << c.text << ": " << reading.faults[0];
  }
}

TEST(RemoteConfig, EveryFaultIsReportedOnOneLine) {
  const auto reading =
      read_remote_config(R"({"host": "b", "id": "a b", "port": 0, "colour": 1})", kFolder);
  EXPECT_FALSE(reading.config);
  // The unknown key comes first although it is last in the text, so the order is that of the
  // checks and not of the file. The faults are joined with "; " behind the file's name, so one log
  // line tells everything there is to correct.
  EXPECT_EQ(reading.message(),
            "remote.json: unknown key \"colour\"; id must be 1 to 64 letters, digits, \"_\" or "
            "\"-\", not \"a b\"; port must be a whole number from 1 to 65535, not 0");
}

}  // namespace
}  // namespace veloria::fleet
