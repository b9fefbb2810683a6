// The folder table as Windows has it: the known folders of the account the tests run under (under
// Wine, the Wine prefix's), the program's own beneath them, and no state, runtime or executables.
#include "services/path_service.h"

#include "path_case.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

namespace veloria::services {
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

TEST(PathService, SystemDirectoriesAreTheKnownFolders) {
  const std::string id = "de.quendrel.veloria-display";
  const std::string roaming = known(FOLDERID_RoamingAppData);
  const std::string local = known(FOLDERID_LocalAppData);
  ASSERT_FALSE(roaming.empty());
  ASSERT_FALSE(local.empty());
  wchar_t temp[MAX_PATH + 1];
  const DWORD temp_length = GetTempPathW(MAX_PATH + 1, temp);
  std::string temp_folder(temp, temp + temp_length);  // ASCII under the test's own prefix
  if (temp_folder.size() > 3 && temp_folder.back() == '\\') temp_folder.pop_back();

  const DirectoryTable expected = {
      {Directory::kHome, known(FOLDERID_Profile)},
      {Directory::kDesktop, known(FOLDERID_Desktop)},
      {Directory::kDocuments, known(FOLDERID_Documents)},
      {Directory::kDownloads, known(FOLDERID_Downloads)},
      {Directory::kMusic, known(FOLDERID_Music)},
      {Directory::kPictures, known(FOLDERID_Pictures)},
      {Directory::kVideos, known(FOLDERID_Videos)},
      {Directory::kPublic, known(FOLDERID_Public)},
      {Directory::kTemplates, known(FOLDERID_Templates)},
      {Directory::kConfig, roaming},
      {Directory::kData, roaming},
      {Directory::kLocalData, local},
      {Directory::kCache, local},
      {Directory::kTemp, temp_folder},
      {Directory::kFonts, known(FOLDERID_Fonts)},
      {Directory::kAppConfig, roaming + "\\" + id},
      {Directory::kAppData, roaming + "\\" + id},
      {Directory::kAppLocalData, local + "\\" + id},
      {Directory::kAppCache, local + "\\" + id},
      {Directory::kAppLog, local + "\\" + id + "\\logs"},
  };
  const DirectoryTable actual = system_directories(id);
  for (const auto& [code, folder] : expected) {
    ASSERT_FALSE(folder.empty()) << directory_name(code);
    ASSERT_EQ(actual.count(code), 1u) << directory_name(code);
    EXPECT_EQ(actual.at(code), folder) << directory_name(code);
  }
  EXPECT_EQ(actual.size(), expected.size());

  PathService service(actual);
  run_cases(service, {
                         {"resolve_directory",
                          {{"directory", 19}, {"path", "store.json"}},
                          true,
                          roaming + "\\" + id + "\\store.json"},
                         {"resolve_directory",
                          {{"directory", 14}},
                          false,
                          "The state folder is not available on this system"},
                         {"resolve_directory",
                          {{"directory", 15}},
                          false,
                          "The runtime folder is not available on this system"},
                         {"resolve_directory",
                          {{"directory", 18}},
                          false,
                          "The executables folder is not available on this system"},
                     });
}

}  // namespace
}  // namespace veloria::services
