#include "base/app_folders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

namespace veloria::base {
namespace {

std::string known(REFKNOWNFOLDERID id) {
  PWSTR folder = nullptr;
  std::string result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder))) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, folder, -1, nullptr, 0, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size > 0 ? size - 1 : 0));
    WideCharToMultiByte(CP_UTF8, 0, folder, -1, result.data(), size, nullptr, nullptr);
  }
  CoTaskMemFree(folder);
  return result;
}

// The settings roam with the user; the engine's profile, its cache and the logs stay local.
TEST(AppFolders, AreTheProgramsFoldersUnderTheKnownFolders) {
  const std::string roaming = known(FOLDERID_RoamingAppData);
  const std::string local = known(FOLDERID_LocalAppData);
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
