// The folder table as Windows has it: the known folders of the account the tests run under (under
// Wine, the Wine prefix's), the program's own beneath them, and no state, runtime or executables.
#include "services/path_service.h"

#include "path_case.h"

#include "base/known_folders_windows.h"

#include <knownfolders.h>

#include <windows.h>

#include <gtest/gtest.h>

namespace veloria::services {
namespace {

using base::known_folder;

TEST(PathService, SystemDirectoriesAreTheKnownFolders) {
  const std::string id = "de.quendrel.veloria-display";
  // The expected paths are asked of the system, since they depend on the account and can't be
  // written out as constants.
  const std::string roaming = known_folder(FOLDERID_RoamingAppData);
  const std::string local = known_folder(FOLDERID_LocalAppData);
  // An empty base has to be caught here. Joined with a backslash and the id it would give a
  // non-empty path, which the check for empty folders in the loop below would let through.
  ASSERT_FALSE(roaming.empty());
  ASSERT_FALSE(local.empty());
  wchar_t temp[MAX_PATH + 1];
  // The returned length leaves out the terminating null, so it marks the end of the range copied
  // on the next line. That copy narrows each wide character on its own, which would garble a path
  // with other than ASCII characters.
  const DWORD temp_length = GetTempPathW(MAX_PATH + 1, temp);
  std::string temp_folder(temp, temp + temp_length);  // ASCII under the test's own prefix
  // GetTempPathW ends its path with a backslash, which the expected table leaves out: "C:\Temp\"
  // becomes "C:\Temp". The length test spares a drive root, because "C:\" has three characters and
  // without its backslash would mean the current folder on that drive.
  if (temp_folder.size() > 3 && temp_folder.back() == '\\') temp_folder.pop_back();

  // Config and data share the roaming folder, while local data and cache share the local one. With
  // no state folder here, the program's logs go beneath its local folder.
  const DirectoryTable expected = {
      {Directory::kHome, known_folder(FOLDERID_Profile)},
      {Directory::kDesktop, known_folder(FOLDERID_Desktop)},
      {Directory::kDocuments, known_folder(FOLDERID_Documents)},
      {Directory::kDownloads, known_folder(FOLDERID_Downloads)},
      {Directory::kMusic, known_folder(FOLDERID_Music)},
      {Directory::kPictures, known_folder(FOLDERID_Pictures)},
      {Directory::kVideos, known_folder(FOLDERID_Videos)},
      {Directory::kPublic, known_folder(FOLDERID_Public)},
      {Directory::kTemplates, known_folder(FOLDERID_Templates)},
      {Directory::kConfig, roaming},
      {Directory::kData, roaming},
      {Directory::kLocalData, local},
      {Directory::kCache, local},
      {Directory::kTemp, temp_folder},
      {Directory::kFonts, known_folder(FOLDERID_Fonts)},
      {Directory::kAppConfig, roaming + "\\" + id},
      {Directory::kAppData, roaming + "\\" + id},
      {Directory::kAppLocalData, local + "\\" + id},
      {Directory::kAppCache, local + "\\" + id},
      {Directory::kAppLog, local + "\\" + id + "\\logs"},
  };
  const DirectoryTable actual = system_directories(id);
  for (const auto& [code, folder] : expected) {
    // Checked before the comparison, because an empty expected folder would equal an empty actual
    // one and the pair would pass.
    ASSERT_FALSE(folder.empty()) << directory_name(code);
    ASSERT_EQ(actual.count(code), 1u) << directory_name(code);
    EXPECT_EQ(actual.at(code), folder) << directory_name(code);
  }
  EXPECT_EQ(actual.size(), expected.size());

  // Code 19 gives the program's config folder, joined with backslashes. Codes 14, 15 and 18 are
  // absent from the table, and each must fail with an error that names its folder.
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
