#include "base/instance_names.h"

#include "base/paths.h"
#include "base/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace veloria::base {
namespace {

constexpr char kId[] = "de.quendrel.veloria-display";
constexpr char kConfig[] = "/home/kiosk/.config/de.quendrel.veloria-display";

// The names below the folders are joined with this system's separator ("/" written here).
TEST(InstanceNames, LockLivesInTheRuntimeFolderOrElseInTheConfigFolder) {
  struct Case {
    const char* runtime;
    std::string lock_path;
  };
  const std::string s(1, preferred_separator(system_path_style()));
  const Case cases[] = {
      {"/run/user/1000",
       "/run/user/1000" + s + "de.quendrel.veloria-display" + s + "instance-a8c3902367011e69.lock"},
      {"/run/user/1000/",
       "/run/user/1000/de.quendrel.veloria-display" + s + "instance-a8c3902367011e69.lock"},
      {"", "/home/kiosk/.config/de.quendrel.veloria-display" + s + "instance.lock"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(instance_names(kId, kConfig, c.runtime).lock_path, c.lock_path) << c.runtime;
  }
}

// A program of another build (the package and a build of one's own) must find the same lock.
TEST(InstanceNames, KeyIsTheSameInEveryBuild) {
  EXPECT_EQ(instance_names(kId, kConfig, "/run/user/1000").key, "a8c3902367011e69");
}

TEST(InstanceNames, TwoConfigFoldersNeverShareANameInOneRuntimeFolder) {
  const InstanceNames first = instance_names(kId, kConfig, "/run/user/1000");
  const InstanceNames second =
      instance_names(kId, "/home/other/.config/de.quendrel.veloria-display", "/run/user/1000");
  EXPECT_NE(first.key, second.key);
  EXPECT_NE(first.lock_path, second.lock_path);
}

}  // namespace
}  // namespace veloria::base
