// Which file a store's path names, by each system's rules.
#include "store/store_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veloria::store {
namespace {

using base::PathStyle;

// One path and what must come of it. An empty `file` marks a refusal, and `error` is compared in
// that case alone, so accepted rows can leave it empty.
struct Case {
  std::string path;
  std::string file;   // "" when refused
  std::string error;  // when refused
};

// Resolves each path against one config folder, where nullopt means that none is known. The style
// is an argument, so both systems' rules are tested on whichever system runs this.
void run(PathStyle style, const std::optional<std::string>& folder,
         const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE("`" + c.path + "`");
    const StorePath resolved = resolve_store_path(c.path, folder, style);
    if (c.file.empty()) {
      // The streamed text is evaluated only if the check fails, which is when `file` holds
      // something to dereference.
      EXPECT_FALSE(resolved.file.has_value()) << *resolved.file;
      EXPECT_EQ(resolved.error, c.error);
    } else {
      // A fatal check, since the next line dereferences `file`. It leaves this function, so the
      // later rows of the table are skipped while the calling test goes on.
      ASSERT_TRUE(resolved.file.has_value()) << resolved.error;
      EXPECT_EQ(*resolved.file, c.file);
    }
  }
}

TEST(StorePath, PosixPaths) {
  // In the second row "." drops out and ".." takes back "b", which leaves app/a/store.json. The
  // third row climbs out of the config folder and is still accepted.
  run(PathStyle::posix, "/home/k/.config/app",
      {
          {"store.json", "/home/k/.config/app/store.json", ""},
          {"a/./b/../store.json", "/home/k/.config/app/a/store.json", ""},
          {"../other/store.json", "/home/k/.config/other/store.json", ""},
          {"/srv/screens//s.json", "/srv/screens/s.json", ""},
          // Names that Windows reads otherwise are plain names here.
          {"nul.json", "/home/k/.config/app/nul.json", ""},
          {"store.json:x", "/home/k/.config/app/store.json:x", ""},
          {"C:x", "/home/k/.config/app/C:x", ""},
      });
  // Without a config folder a relative path has nothing to start from, while an absolute one
  // resolves as before.
  run(PathStyle::posix, std::nullopt,
      {
          {"store.json", "", "unknown path"},
          {"/srv/s.json", "/srv/s.json", ""},
      });
}

TEST(StorePath, WindowsPaths) {
  const std::string roaming = "C:\\Users\\op\\AppData\\Roaming\\de.quendrel.veloria-display";
  // Refusals quote the path as the caller spelled it, not a normalised form.
  auto quoted = [](const std::string& path, const std::string& why) {
    return "The path `" + path + "` " + why;
  };
  // Both slashes come out as backslashes. "C:s.json" has a drive but no root and "\s.json" a root
  // but no drive, so neither is absolute nor plainly relative. Device names are refused with an
  // extension and inside a folder too.
  run(PathStyle::windows, roaming,
      {
          {"store.json", roaming + "\\store.json", ""},
          {"a/b\\store.json", roaming + "\\a\\b\\store.json", ""},
          // One file, one store: Windows opens "store.json" for both.
          {"store.json. ", roaming + "\\store.json", ""},
          {"..\\Local\\s.json", "C:\\Users\\op\\AppData\\Roaming\\Local\\s.json", ""},
          {"D:/screens/s.json", "D:\\screens\\s.json", ""},
          {"\\\\server\\share\\s.json", "\\\\server\\share\\s.json", ""},
          {"\\\\?\\C:\\screens\\s.json", "\\\\?\\C:\\screens\\s.json", ""},
          {"C:s.json", "", quoted("C:s.json", "must be absolute or relative to the config folder")},
          {"\\s.json", "", quoted("\\s.json", "must be absolute or relative to the config folder")},
          {"nul.json", "", quoted("nul.json", "names a device")},
          {"CON", "", quoted("CON", "names a device")},
          {"D:\\screens\\COM1.json", "", quoted("D:\\screens\\COM1.json", "names a device")},
          {"\\\\.\\COM1", "", quoted("\\\\.\\COM1", "names a device")},
          {"store.json:evil", "", quoted("store.json:evil", "names a stream of a file")},
          {"...\\store.json", "", quoted("...\\store.json", "has a name of dots alone")},
      });
  run(PathStyle::windows, std::nullopt, {{"store.json", "", "unknown path"}});
}

}  // namespace
}  // namespace veloria::store
