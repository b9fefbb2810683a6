// Path arithmetic by each system's rules, on every system; the folder table read from the system
// is tested in system_folders_posix_test.cpp and system_folders_windows_test.cpp.
#include "services/path_service.h"

#include "base/paths.h"

#include "path_case.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

namespace veloria::services {
namespace {

using nlohmann::json;
using testing::args_of;

// These commands work on the text of a path alone; none of the paths has to exist. POSIX rules are
// passed in explicitly, so the answers are the same on every system.
TEST(PathService, Arithmetic) {
  // The folder table is empty because only `resolve_directory` needs it.
  PathService service(DirectoryTable{}, base::PathStyle::posix);
  // `basename` keeps `.txt` whole when asked to strip `.txt`, as nothing would be left, and a null
  // `ext` counts as absent. `normalize` turns `a/../../b` into `../b`: the first `..` cancels `a`,
  // the second has nothing to cancel and stays. Under a root it is dropped, so `/../a` gives `/a`.
  // `join` puts the pieces together and then normalizes: `/a/`, `../b`, an empty piece and `./c`
  // give `/b/c`. A later piece with a leading slash does not start over, so `a` and `/b` give
  // `a/b`.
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
  // `sep` is not a command here, so no result comes back at all.
  EXPECT_FALSE(service.handle("sep", args_of(json::object())).has_value());
}

// By this system's rules, from the working folder, whose root is "/" or a drive's, as C:\ is.
TEST(PathService, ResolveStartsAtTheCurrentDirectory) {
  // The style of the running system is needed because the expected answers are built from its real
  // working folder.
  const base::PathStyle style = base::system_path_style();
  PathService service(DirectoryTable{}, style);
  const std::string here = std::filesystem::current_path().string();
  ASSERT_FALSE(here.empty());
  // The root is cut from the front of the working folder, with its separator included: `/` on
  // POSIX, or three characters such as `C:\` on Windows. That is why `etc` can be appended to it
  // directly below.
  const std::string root = here.substr(0, base::path_root(here, style).length);
  const std::string separator(1, base::preferred_separator(style));
  // Unlike `join`, `resolve` starts over at a piece that begins with a separator: `a`, `/etc` and
  // `x/../y` give `/etc/y`, and the `a` is lost. On Windows such a piece keeps the current drive,
  // hence `root` in the expected value. A `..` at the root stays at the root.
  run_cases(
      service,
      {
          {"resolve", {{"paths", json::array()}}, true, here},
          {"resolve", {{"paths", {"a", "b"}}}, true, here + separator + "a" + separator + "b"},
          {"resolve",
           {{"paths", {"a", separator + "etc", "x/../y"}}},
           true,
           root + "etc" + separator + "y"},
          {"resolve", {{"paths", {separator, ".."}}}, true, root},
      });
}

TEST(PathService, ResolveDirectoryFromATable) {
  // Only two folders are known to this service. The requests below reach them by number, 19 for
  // the app config folder and 1 for home. The trailing slash of `/home/k/` is there to show that
  // the answer comes back without it.
  PathService service({{Directory::kAppConfig, "/cfg/app"}, {Directory::kHome, "/home/k/"}},
                      base::PathStyle::posix);
  // The path is normalized before it is judged: `a/../b/./c` stays inside as `b/c`, while
  // `a/../..` has one `..` left over and is refused. Code 20 is a valid code without a table
  // entry, so its error differs from that of 0 and 24, which are no codes at all. 65536 + 19 is
  // 65555, whose low 16 bits are 19: if the number were narrowed before the range check, it would
  // wrongly give the app config folder.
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
  // This folder is only text in the table and need not exist, so the test runs on other systems
  // too.
  const std::string roaming = "C:\\Users\\op\\AppData\\Roaming\\de.quendrel.veloria-display";
  PathService service({{Directory::kAppConfig, roaming}}, base::PathStyle::windows);
  // Builds a row that must succeed: code 19 with a relative path, and the full path expected back,
  // with backslashes throughout.
  auto inside = [](std::string path, std::string expected) {
    return PathCase{"resolve_directory", {{"directory", 19}, {"path", path}}, true, expected};
  };
  // Builds a row that must fail. The messages all begin with the path as it was given, so each row
  // needs only the reason.
  auto refused = [](std::string path, std::string why) {
    return PathCase{"resolve_directory",
                    {{"directory", 19}, {"path", path}},
                    false,
                    "The path `" + path + "` " + why};
  };
  const std::string relative = "must be relative to the folder";
  // Windows drops dots and spaces at the end of a name, so `notes.txt. ` comes back as
  // `notes.txt`, and `.. ` or `...` is refused as a way out. A device name counts with an
  // extension as well (`nul.json`), but only as the whole stem, so `CONSOLE.log` is allowed. The
  // bytes C2 B2 are a superscript two in UTF-8, which Windows accepts as the digit of a port name.
  // In `\\server\share\..\x` the share is part of the root, so `..` cannot remove it.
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

// The valid codes run from 1 to 23 without a gap. The values just outside, 0 and 24, must give an
// empty string rather than a null pointer or a neighbour's name.
TEST(PathService, EveryCodeHasAName) {
  for (std::uint16_t code = 1; code <= 23; ++code) {
    // The comparison is by content, not by pointer, so an empty name fails here wherever its text
    // is stored.
    EXPECT_STRNE(directory_name(static_cast<Directory>(code)), "") << code;
  }
  EXPECT_STREQ(directory_name(static_cast<Directory>(0)), "");
  EXPECT_STREQ(directory_name(static_cast<Directory>(24)), "");
}

}  // namespace
}  // namespace veloria::services
