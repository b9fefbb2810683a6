// The folder table as the private environment of main() sets it up: GLib's view of the XDG base
// and user folders.
#include "services/path_service.h"

#include "path_case.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace veloria::services {
namespace {

TEST(PathService, SystemDirectoriesFollowTheEnvironment) {
  const std::string root = testing::env_root();
  const std::string home = root + "/home";
  const std::string id = "de.quendrel.veloria-display";
  // Some codes share a folder here: data and local data are both root/data, so their program
  // folders coincide too. Names such as Schreibtisch differ from the codes' own names, so paths
  // built from those names would not match.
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
  // The loop proves that each expected entry is present and equal, and the size check after it
  // rules out extra ones. The count is asserted first because at() throws on a missing key.
  for (const auto& [code, folder] : expected) {
    ASSERT_EQ(actual.count(code), 1u) << directory_name(code);
    EXPECT_EQ(actual.at(code), folder) << directory_name(code);
  }
  // Public share and templates are not configured in this environment.
  EXPECT_EQ(actual.size(), expected.size());

  // The service gets the table just verified, so these cases test the numeric codes and the
  // joining of paths. Code 19 leads to the program's config folder and 3 to the documents, with a
  // nested relative path kept whole. Codes 8 and 9 have no entry in the table, which gives an
  // error naming the folder, not an empty path.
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

}  // namespace
}  // namespace veloria::services
