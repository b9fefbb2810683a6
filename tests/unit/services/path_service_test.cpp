// Path arithmetic and the well-known folders, the latter read through GLib from the private
// environment that main() sets up.
#include "services/path_service.h"

#include "base/paths.h"

#include "fakes.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <tuple>

namespace veloria::services {
namespace {

using nlohmann::json;
using testing::args_of;

std::string cwd() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// command, arguments, expected answer (a JSON value, or an error text when `ok` is false)
struct PathCase {
  std::string command;
  json args;
  bool ok;
  json expected;
};

void run_cases(PathService& service, const std::vector<PathCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto result = service.handle(c.command, args_of(c.args));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->ok(), c.ok) << result->error() << result->value().dump();
    if (c.ok) {
      EXPECT_EQ(result->value(), c.expected);
    } else {
      EXPECT_EQ(result->error(), c.expected.get<std::string>());
    }
  }
}

TEST(PathService, Arithmetic) {
  PathService service(DirectoryTable{});
  run_cases(
      service,
      {
          {"basename", {{"path", "/a/b/c.txt"}}, true, "c.txt"},
          {"basename", {{"path", "a/b/"}}, true, "b"},
          {"basename", {{"path", "c.txt"}}, true, "c.txt"},
          {"basename", {{"path", "/a/c.tar.gz"}, {"ext", ".gz"}}, true, "c.tar"},
          {"basename", {{"path", "/a/c.txt"}, {"ext", ".md"}}, true, "c.txt"},
          {"basename", {{"path", "/a/.txt"}, {"ext", ".txt"}}, true, ".txt"},
          {"basename", {{"path", "/a/c.txt"}, {"ext", nullptr}}, true, "c.txt"},
          {"basename", {{"path", "/"}}, false, "The path `/` has no file name"},
          {"basename", {{"path", ""}}, false, "The path `` has no file name"},

          {"dirname", {{"path", "/a/b/c.txt"}}, true, "/a/b"},
          {"dirname", {{"path", "/a/b/"}}, true, "/a"},
          {"dirname", {{"path", "a//b"}}, true, "a"},
          {"dirname", {{"path", "/a"}}, true, "/"},
          {"dirname", {{"path", "/"}}, true, "/"},
          {"dirname", {{"path", "a"}}, true, "."},
          {"dirname", {{"path", ""}}, false, "An empty path has no parent folder"},

          {"extname", {{"path", "/a/b.txt"}}, true, "txt"},
          {"extname", {{"path", "b.tar.gz"}}, true, "gz"},
          {"extname", {{"path", "dir.d/file"}}, false, "The path `dir.d/file` has no extension"},
          {"extname", {{"path", "/a/.bashrc"}}, false, "The path `/a/.bashrc` has no extension"},
          {"extname", {{"path", "a."}}, false, "The path `a.` has no extension"},
          {"extname", {{"path", "/"}}, false, "The path `/` has no file name"},

          {"is_absolute", {{"path", "/x"}}, true, true},
          {"is_absolute", {{"path", "x/y"}}, true, false},
          {"is_absolute", {{"path", ""}}, true, false},

          {"normalize", {{"path", "/a/./b/../c//d/"}}, true, "/a/c/d"},
          {"normalize", {{"path", "a/../../b"}}, true, "../b"},
          {"normalize", {{"path", "/../a"}}, true, "/a"},
          {"normalize", {{"path", "a/.."}}, true, "."},
          {"normalize", {{"path", ""}}, true, "."},
          {"normalize", {{"path", "//"}}, true, "/"},

          {"join", {{"paths", {"a", "b", "c.txt"}}}, true, "a/b/c.txt"},
          {"join", {{"paths", {"/a/", "../b", "", "./c"}}}, true, "/b/c"},
          {"join", {{"paths", {"a", "/b"}}}, true, "a/b"},
          {"join", {{"paths", json::array()}}, true, "."},
          {"join",
           {{"paths", {"a", 1}}},
           false,
           "invalid args `paths` for command `join`: invalid type: integer `1`, expected a string"},
          {"join",
           {{"paths", "a/b"}},
           false,
           "invalid args `paths` for command `join`: invalid type: string \"a/b\", expected a "
           "sequence"},

          {"basename", json::object(), false,
           "invalid args `path` for command `basename`: command basename missing required key "
           "path"},
          {"basename",
           {{"path", "a"}, {"ext", 3}},
           false,
           "invalid args `ext` for command `basename`: invalid type: integer `3`, expected a "
           "string"},
          {"normalize",
           {{"path", nullptr}},
           false,
           "invalid args `path` for command `normalize`: invalid type: null, expected a string"},
      });
  EXPECT_FALSE(service.handle("sep", args_of(json::object())).has_value());
}

TEST(PathService, ResolveStartsAtTheCurrentDirectory) {
  PathService service(DirectoryTable{});
  const std::string here = cwd();
  ASSERT_FALSE(here.empty());
  run_cases(service, {
                         {"resolve", {{"paths", json::array()}}, true, here},
                         {"resolve",
                          {{"paths", {"a", "b"}}},
                          true,
                          base::normalize_path(here + "/a/b", base::PathStyle::posix)},
                         {"resolve", {{"paths", {"a", "/etc", "x/../y"}}}, true, "/etc/y"},
                         {"resolve", {{"paths", {"/", ".."}}}, true, "/"},
                     });
}

TEST(PathService, ResolveDirectoryFromATable) {
  PathService service({{Directory::kAppConfig, "/cfg/app"}, {Directory::kHome, "/home/k/"}});
  run_cases(
      service,
      {
          {"resolve_directory", {{"directory", 19}}, true, "/cfg/app"},
          {"resolve_directory",
           {{"directory", 19}, {"path", "store.json"}},
           true,
           "/cfg/app/store.json"},
          {"resolve_directory", {{"directory", 19}, {"path", "a/../b/./c"}}, true, "/cfg/app/b/c"},
          {"resolve_directory", {{"directory", 19}, {"path", ""}}, true, "/cfg/app"},
          {"resolve_directory", {{"directory", 1}}, true, "/home/k"},
          {"resolve_directory",
           {{"directory", 19}, {"path", "../other"}},
           false,
           "The path `../other` leaves the folder"},
          {"resolve_directory",
           {{"directory", 19}, {"path", "a/../.."}},
           false,
           "The path `a/../..` leaves the folder"},
          {"resolve_directory",
           {{"directory", 19}, {"path", "/etc/passwd"}},
           false,
           "The path `/etc/passwd` must be relative to the folder"},
          {"resolve_directory",
           {{"directory", 20}},
           false,
           "The app data folder is not available on this system"},
          {"resolve_directory", {{"directory", 0}}, false, "Unknown directory code 0"},
          {"resolve_directory", {{"directory", 24}}, false, "Unknown directory code 24"},
          {"resolve_directory", {{"directory", 65536 + 19}}, false, "Unknown directory code 65555"},
          {"resolve_directory",
           {{"directory", "config"}},
           false,
           "invalid args `directory` for command `resolve_directory`: invalid type: string "
           "\"config\", expected u32"},
      });
}

// The same commands under Windows' rules, with a folder table as Windows has it: every way out of
// a folder that Windows offers is refused, and what stays inside comes back as Windows opens it.
TEST(PathService, WindowsPathsStayInsideTheirFolder) {
  const std::string roaming = "C:\\Users\\op\\AppData\\Roaming\\de.quendrel.veloria-display";
  PathService service({{Directory::kAppConfig, roaming}}, base::PathStyle::windows);
  auto inside = [](std::string path, std::string expected) {
    return PathCase{"resolve_directory", {{"directory", 19}, {"path", path}}, true, expected};
  };
  auto refused = [](std::string path, std::string why) {
    return PathCase{"resolve_directory",
                    {{"directory", 19}, {"path", path}},
                    false,
                    "The path `" + path + "` " + why};
  };
  const std::string relative = "must be relative to the folder";
  run_cases(
      service,
      {
          inside("store.json", roaming + "\\store.json"),
          inside("a/b\\c.json", roaming + "\\a\\b\\c.json"),
          inside("a\\..\\b", roaming + "\\b"),
          inside("notes.txt. ", roaming + "\\notes.txt"),
          inside("CONSOLE.log", roaming + "\\CONSOLE.log"),
          refused("..\\..\\x", "leaves the folder"),
          refused("a\\..\\..\\Local", "leaves the folder"),
          refused(".. \\x", "leaves the folder"),
          refused("...\\x", "leaves the folder"),
          refused("dir\\...\\x", "leaves the folder"),
          refused("C:\\x", relative),
          refused("C:x", relative),
          refused("\\x", relative),
          refused("/x", relative),
          refused("\\\\server\\share\\x", relative),
          refused("//server/share/x", relative),
          refused("\\\\?\\C:\\x", relative),
          refused("\\\\?\\UNC\\server\\share\\x", relative),
          refused("\\\\.\\COM1", relative),
          refused("CON", "names a device"),
          refused("NUL", "names a device"),
          refused("COM1", "names a device"),
          refused("nul.json", "names a device"),
          refused("a/lpt\xC2\xB2.txt", "names a device"),
          refused("store.json:evil", "names a stream of a file"),
          {"is_absolute", {{"path", "C:\\x"}}, true, true},
          {"is_absolute", {{"path", "C:x"}}, true, false},
          {"is_absolute", {{"path", "\\x"}}, true, false},
          {"is_absolute", {{"path", "\\\\server\\share"}}, true, true},
          {"normalize", {{"path", "C:/a/./b/../c/"}}, true, "C:\\a\\c"},
          {"normalize", {{"path", "\\\\server\\share\\..\\x"}}, true, "\\\\server\\share\\x"},
          {"join", {{"paths", {"C:\\a", "b/c", "..\\d"}}}, true, "C:\\a\\b\\d"},
          {"dirname", {{"path", "C:\\a"}}, true, "C:\\"},
          {"dirname", {{"path", "C:a"}}, true, "C:"},
          {"dirname", {{"path", "C:\\"}}, true, "C:\\"},
          {"basename", {{"path", "C:\\a\\b.txt"}}, true, "b.txt"},
          {"basename", {{"path", "C:\\"}}, false, "The path `C:\\` has no file name"},
          {"extname", {{"path", "C:\\a.d\\b"}}, false, "The path `C:\\a.d\\b` has no extension"},
      });
}

TEST(PathService, SystemDirectoriesFollowTheEnvironment) {
  const std::string root = testing::env_root();
  const std::string home = root + "/home";
  const std::string id = "de.quendrel.veloria-display";
  const DirectoryTable expected = {
      {Directory::kHome, home},
      {Directory::kDesktop, home + "/Schreibtisch"},
      {Directory::kDocuments, home + "/Dokumente"},
      {Directory::kDownloads, home + "/Downloads"},
      {Directory::kMusic, home + "/Musik"},
      {Directory::kPictures, home + "/Bilder"},
      {Directory::kVideos, home + "/Videos"},
      {Directory::kConfig, root + "/config"},
      {Directory::kData, root + "/data"},
      {Directory::kLocalData, root + "/data"},
      {Directory::kCache, root + "/cache"},
      {Directory::kState, root + "/state"},
      {Directory::kRuntime, root + "/run"},
      {Directory::kTemp, root + "/tmp"},
      {Directory::kFonts, root + "/data/fonts"},
      {Directory::kExecutables, home + "/.local/bin"},
      {Directory::kAppConfig, root + "/config/" + id},
      {Directory::kAppData, root + "/data/" + id},
      {Directory::kAppLocalData, root + "/data/" + id},
      {Directory::kAppCache, root + "/cache/" + id},
      {Directory::kAppLog, root + "/state/" + id + "/logs"},
  };
  const DirectoryTable actual = system_directories(id);
  for (const auto& [code, folder] : expected) {
    ASSERT_EQ(actual.count(code), 1u) << directory_name(code);
    EXPECT_EQ(actual.at(code), folder) << directory_name(code);
  }
  // Public share and templates are not configured in this environment.
  EXPECT_EQ(actual.size(), expected.size());

  PathService service(actual);
  run_cases(service, {
                         {"resolve_directory",
                          {{"directory", 19}, {"path", "store.json"}},
                          true,
                          root + "/config/" + id + "/store.json"},
                         {"resolve_directory",
                          {{"directory", 3}, {"path", "Berichte/q1.pdf"}},
                          true,
                          home + "/Dokumente/Berichte/q1.pdf"},
                         {"resolve_directory",
                          {{"directory", 8}},
                          false,
                          "The public folder is not available on this system"},
                         {"resolve_directory",
                          {{"directory", 9}},
                          false,
                          "The templates folder is not available on this system"},
                     });
}

TEST(PathService, EveryCodeHasAName) {
  for (std::uint16_t code = 1; code <= 23; ++code) {
    EXPECT_STRNE(directory_name(static_cast<Directory>(code)), "") << code;
  }
  EXPECT_STREQ(directory_name(static_cast<Directory>(0)), "");
  EXPECT_STREQ(directory_name(static_cast<Directory>(24)), "");
}

}  // namespace
}  // namespace veloria::services
