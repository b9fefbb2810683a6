// The opener: the URL scope decides what reaches the launcher; nothing is really opened here.
#include "services/opener_service.h"

#include "app/policy_table.h"
#include "fakes.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <fstream>

namespace veloria::services {
namespace {

using nlohmann::json;
using testing::args_of;

// The service owns its launcher through a `unique_ptr`, so the record lives outside, in a `Calls`
// object that the test keeps and can read after each command.
class FakeLauncher : public DesktopLauncher {
 public:
  struct Calls {
    std::vector<std::pair<std::string, std::optional<std::string>>> opened;
    std::vector<std::string> revealed;
    // Empty means success. It is read at each call, so a test can switch to failure after the
    // service has been built.
    std::optional<std::string> fail_with;  // the error the launcher reports, if any
  };
  // Only a reference is kept, so `calls` must outlive the service. The tests ensure this by
  // declaring it first, as locals are destroyed in reverse order.
  explicit FakeLauncher(Calls& calls) : calls_(calls) {}

  std::optional<std::string> open_uri(const std::string& uri,
                                      const std::optional<std::string>& with) override {
    calls_.opened.emplace_back(uri, with);
    return calls_.fail_with;
  }
  std::optional<std::string> reveal(const std::string& path) override {
    calls_.revealed.push_back(path);
    return calls_.fail_with;
  }

 private:
  Calls& calls_;
};

// The scope comes from the program's own policy table, not from a list made for the test, so a
// change to that policy can change the results here.
OpenerService make_service(FakeLauncher::Calls& calls) {
  return OpenerService(app::program_policy().service_scopes.at("opener"),
                       std::make_unique<FakeLauncher>(calls));
}

TEST(OpenerService, ScopeDecidesWhatIsOpened) {
  FakeLauncher::Calls calls;
  OpenerService service = make_service(calls);
  const std::pair<std::string, bool> cases[] = {
      {"https://example.com/a?b=c", true},
      {"http://127.0.0.1:8080/", true},
      {"mailto:a@b", true},
      {"tel:+4930123", true},
      {"ftp://x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"veloria://localhost/index.html", false},
      {"HTTPS://example.com", false},
      {"", false},
      // A NUL byte would end the address where the desktop reads it.
      {std::string("https://example.com\0@evil", 25), false},
      {std::string("mailto:\0", 8), false},
  };
  for (const auto& [url, allowed] : cases) {
    // The launcher's record is compared as a whole, so it must be empty before each address.
    calls.opened.clear();
    auto result = service.handle("open_url", args_of({{"url", url}}));
    ASSERT_TRUE(result.has_value()) << url;
    EXPECT_EQ(result->ok(), allowed) << url;
    if (allowed) {
      EXPECT_TRUE(result->value().is_null());
      // Without a `with` argument the launcher gets an empty optional, not an empty string.
      EXPECT_EQ(calls.opened, (decltype(calls.opened){{url, std::nullopt}})) << url;
    } else {
      EXPECT_EQ(result->error(), "Not allowed to open url " + url);
      EXPECT_TRUE(calls.opened.empty()) << url;
    }
  }
}

TEST(OpenerService, OpenUrlPassesTheProgramAndTheLaunchersError) {
  FakeLauncher::Calls calls;
  OpenerService service = make_service(calls);

  auto with = service.handle("open_url", args_of({{"url", "https://x"}, {"with", "firefox"}}));
  ASSERT_TRUE(with && with->ok());
  EXPECT_EQ(calls.opened.back(), (std::pair<std::string, std::optional<std::string>>{
                                     "https://x", std::string("firefox")}));

  // A refused address is refused before the program is looked at.
  calls.opened.clear();
  // The error names only the address, and the empty record shows that the launcher was not
  // reached, even though a program was given.
  auto refused = service.handle("open_url", args_of({{"url", "ftp://x"}, {"with", "firefox"}}));
  EXPECT_EQ(refused->error(), "Not allowed to open url ftp://x");
  EXPECT_TRUE(calls.opened.empty());

  // The address `tel:1` passes the scope, so the failure below comes from the launcher, and its
  // text reaches the caller unchanged.
  calls.fail_with = "No application is registered as handling this file";
  auto failed = service.handle("open_url", args_of({{"url", "tel:1"}}));
  EXPECT_EQ(failed->error(), "No application is registered as handling this file");

  EXPECT_EQ(service.handle("open_url", args_of(json::object()))->error(),
            "invalid args `url` for command `open_url`: command open_url missing required key "
            "url");
  // A wrong type for the optional `with` fails the whole command; it is not treated as if the
  // argument were absent.
  EXPECT_EQ(service.handle("open_url", args_of({{"url", "https://x"}, {"with", true}}))->error(),
            "invalid args `with` for command `open_url`: invalid type: boolean `true`, expected a "
            "string");
}

TEST(OpenerService, RevealItemInDir) {
  FakeLauncher::Calls calls;
  OpenerService service = make_service(calls);
  const std::string file = testing::env_root() + "/home/report.txt";
  // The file must exist, because the command checks the disk before it calls the launcher. The
  // unnamed stream is closed at the end of this statement, so the file is complete by then.
  std::ofstream(file) << "x";

  auto shown = service.handle("reveal_item_in_dir", args_of({{"path", file}}));
  ASSERT_TRUE(shown && shown->ok()) << shown->error();
  EXPECT_EQ(calls.revealed, std::vector<std::string>{file});

  // The length 9 covers the NUL and the eight characters of `.missing`. It keeps them in the path,
  // so the test can tell a check of the full path from one that stops at the NUL.
  const std::vector<std::pair<std::string, std::string>> failures = {
      {"home/report.txt", "The path `home/report.txt` must be absolute"},
      {"", "The path `` must be absolute"},
      {file + ".missing", "The path `" + file + ".missing` does not exist"},
      // The part before the NUL byte exists; the path as given does not.
      {file + std::string("\0.missing", 9),
       "The path `" + file + std::string("\0.missing", 9) + "` does not exist"},
  };
  for (const auto& [path, expected] : failures) {
    EXPECT_EQ(service.handle("reveal_item_in_dir", args_of({{"path", path}}))->error(), expected);
  }
  // The one entry is from the successful call above, so none of the refused paths got as far as
  // the launcher.
  EXPECT_EQ(calls.revealed.size(), 1u);

  calls.fail_with = "no file manager";
  EXPECT_EQ(service.handle("reveal_item_in_dir", args_of({{"path", file}}))->error(),
            "no file manager");
}

// Under Windows' rules a share or a device is refused before anything looks at the disk: a look
// at \\host\share sends the user's credentials to that host.
TEST(OpenerService, RevealRefusesSharesAndDevicesOfWindows) {
  // The third constructor argument selects Windows' path rules on whatever system the test runs,
  // which is why these cases need no Windows machine.
  FakeLauncher::Calls calls;
  OpenerService service(app::program_policy().service_scopes.at("opener"),
                        std::make_unique<FakeLauncher>(calls), base::PathStyle::windows);
  // The second column is only the end of the message; the loop puts the path in front.
  // `C:report.txt` depends on the current folder of drive C and `\Users\op` on the current drive,
  // so neither is absolute. `con.txt` shows that an extension does not stop a name from being a
  // device.
  const std::vector<std::pair<std::string, std::string>> failures = {
      {"\\\\host\\share\\report.txt", "is on a network share"},
      {"//host/share/report.txt", "is on a network share"},
      {"\\\\?\\UNC\\host\\share\\report.txt", "is on a network share"},
      {"\\\\.\\COM1", "names a device"},
      {"\\\\?\\GLOBALROOT\\Device\\Harddisk0", "names a device"},
      {"C:\\Users\\op\\NUL", "names a device"},
      {"C:\\Users\\op\\con.txt", "names a device"},
      {"report.txt", "must be absolute"},
      {"C:report.txt", "must be absolute"},
      {"\\Users\\op", "must be absolute"},
      // Absolute and local: only then is the disk asked, and on this machine it has no C: drive.
      {"C:\\Users\\op\\report.txt", "does not exist"},
  };
  for (const auto& [path, why] : failures) {
    EXPECT_EQ(service.handle("reveal_item_in_dir", args_of({{"path", path}}))->error(),
              "The path `" + path + "` " + why);
  }
  EXPECT_TRUE(calls.revealed.empty());
}

TEST(OpenerService, CommandSet) {
  FakeLauncher::Calls calls;
  OpenerService service = make_service(calls);
  EXPECT_EQ(service.name(), "opener");
  // `open_path` is not a command of this service, so the answer is an empty optional rather than a
  // refusal, and nothing is opened.
  EXPECT_FALSE(service.handle("open_path", args_of({{"path", "/"}})).has_value());
  EXPECT_TRUE(calls.opened.empty());
}

}  // namespace
}  // namespace veloria::services
