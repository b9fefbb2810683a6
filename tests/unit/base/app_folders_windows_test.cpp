#include "base/app_folders.h"

#include "base/known_folders_windows.h"

#include <knownfolders.h>

#include <windows.h>

#include <gtest/gtest.h>

namespace veloria::base {
namespace {

// The settings roam with the user; the engine's profile, its cache and the logs stay local.
TEST(AppFolders, AreTheProgramsFoldersUnderTheKnownFolders) {
  const std::string roaming = known_folder(FOLDERID_RoamingAppData);
  const std::string local = known_folder(FOLDERID_LocalAppData);
  ASSERT_FALSE(roaming.empty());
  ASSERT_FALSE(local.empty());
  const AppFolders folders = app_folders("de.example.kiosk");
  EXPECT_EQ(folders.config, roaming + "\\de.example.kiosk");
  EXPECT_EQ(folders.data, local + "\\de.example.kiosk");
  EXPECT_EQ(folders.cache, local + "\\de.example.kiosk");
  EXPECT_EQ(folders.log, local + "\\de.example.kiosk\\logs");
}

}  // namespace
}  // namespace veloria::base
