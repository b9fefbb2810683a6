#include "base/instance_names.h"

#include <gtest/gtest.h>

namespace veloria::base {
namespace {

constexpr char kId[] = "de.quendrel.veloria-display";
constexpr char kConfig[] = "/home/kiosk/.config/de.quendrel.veloria-display";

TEST(InstanceNames, LockLivesInTheRuntimeFolderOrElseInTheConfigFolder) {
  struct Case {
    const char* runtime;
    const char* lock_path;
  };
  const Case cases[] = {
      {"/run/user/1000",
       "/run/user/1000/de.quendrel.veloria-display/instance-a8c3902367011e69.lock"},
      {"/run/user/1000/",
       "/run/user/1000/de.quendrel.veloria-display/instance-a8c3902367011e69.lock"},
      {"", "/home/kiosk/.config/de.quendrel.veloria-display/instance.lock"},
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
