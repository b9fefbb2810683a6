#include "base/app_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace veloria::base {
namespace {

// GLib reads the environment at its first use; each test runs in a process of its own.
TEST(AppFolders, AreTheProgramsFoldersUnderEachXdgBase) {
  ::setenv("XDG_CONFIG_HOME", "/srv/kiosk/config/", 1);  // a trailing slash gives no "//"
  ::setenv("XDG_DATA_HOME", "/srv/kiosk/data", 1);
  ::setenv("XDG_CACHE_HOME", "/srv/kiosk/cache", 1);
  ::setenv("XDG_STATE_HOME", "/srv/kiosk/state", 1);
  const AppFolders folders = app_folders("de.example.kiosk");
  EXPECT_EQ(folders.config, "/srv/kiosk/config/de.example.kiosk");
  EXPECT_EQ(folders.data, "/srv/kiosk/data/de.example.kiosk");
  EXPECT_EQ(folders.cache, "/srv/kiosk/cache/de.example.kiosk");
  EXPECT_EQ(folders.log, "/srv/kiosk/state/de.example.kiosk/logs");
}

}  // namespace
}  // namespace veloria::base
