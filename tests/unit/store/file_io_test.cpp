#include "store/file_io.h"
#include "store/file_system.h"

#include "store_test_support.h"

#include "base/platform.h"
#include "system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace veloria::store {
namespace {

using testing::folder_names;
using testing::is_a_folder_text;
using testing::not_a_folder_text;
using testing::on_windows;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// The operations on the real file system, which the store's saves go through.
FileContent read_file(const std::string& path) {
  return system_file_system().read(path);
}
IoStatus create_folders(const std::string& folder) {
  return store::create_folders(system_file_system(), folder);
}
IoStatus replace_file(const std::string& path, std::string_view bytes, bool keep_backup = false,
                      bool* backup_done = nullptr) {
  return store::replace_file(system_file_system(), path, bytes, keep_backup, backup_done);
}
int remove_stale_temporaries(const std::string& path) {
  return store::remove_stale_temporaries(system_file_system(), path);
}

// The expected texts depend on the platform's error numbers and English wording, such as 13 for
// EACCES.
TEST(IoStatus, CarriesTheSystemsTextAndNumber) {
  EXPECT_EQ(IoStatus::FromErrno(EACCES).message(), "Permission denied (os error 13)");
  EXPECT_EQ(IoStatus::FromErrno(ENOTDIR).message(), "Not a directory (os error 20)");
  EXPECT_TRUE(IoStatus::Ok().ok());
  EXPECT_FALSE(IoStatus::FromErrno(EIO).ok());
}

TEST(ReadFile, TellsMissingFromUnreadable) {
  TempDir dir;
  write_bytes(dir / "file", "{\"a\": 1}");
  write_bytes(dir / "blocker", "a regular file");
  std::filesystem::create_directory(dir / "folder");

  FileContent read = read_file(dir / "file");
  EXPECT_EQ(read.kind, FileContent::Kind::kRead);
  EXPECT_EQ(read.bytes, "{\"a\": 1}");
  EXPECT_EQ(read_file(dir / "absent").kind, FileContent::Kind::kMissing);
  EXPECT_EQ(read_file(dir / "blocker/store.json").kind, FileContent::Kind::kMissing);

  FileContent folder = read_file(dir / "folder");
  EXPECT_EQ(folder.kind, FileContent::Kind::kFailed);
  EXPECT_EQ(folder.error.message(), is_a_folder_text());
}

TEST(ReplaceFile, CreatesMissingFoldersAndLeavesOnlyTheFile) {
  TempDir dir;
  const std::string path = dir / "a/b/c/store.json";
  ASSERT_TRUE(replace_file(path, "{}").ok());
  EXPECT_EQ(read_bytes(path), "{}");
  // Comparing the whole folder listing, not just the file, is what reveals a temporary left
  // behind.
  EXPECT_EQ(folder_names(dir / "a/b/c"), std::set<std::string>{"store.json"});

  ASSERT_TRUE(replace_file(path, "{\n  \"power\": true\n}").ok());
  EXPECT_EQ(read_bytes(path), "{\n  \"power\": true\n}");
  EXPECT_EQ(folder_names(dir / "a/b/c"), std::set<std::string>{"store.json"});
}

// POSIX: the new file has the permission bits of the one it replaces. Windows keeps no such bits
// but a read-only attribute, and refuses to replace a read-only file: the save fails with its
// words and the file stays as it was.
TEST(ReplaceFile, KeepsThePermissionsOfTheFileItReplaces) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string path = dir / "store.json";
  write_bytes(path, "old");
  if (on_windows()) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(replace_file(path, "new").message(), veloria::testing::system_error_text(5));
    EXPECT_EQ(read_bytes(path), "old");
    EXPECT_EQ(folder_names(dir.path()), std::set<std::string>{"store.json"});
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    return;
  }
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(replace_file(path, "new").ok());
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// On Windows too (a symbolic link or a junction, followed to its final path).
TEST(ReplaceFile, FollowsASymbolicLinkToTheRealFile) {
  TempDir dir;
  write_bytes(dir / "real/store.json", "old");
  std::string why;
  if (!veloria::testing::make_symbolic_link(dir / "real/store.json", dir / "store.json", why)) {
    GTEST_SKIP() << "no symbolic link can be made here: " << why;
  }
  ASSERT_TRUE(replace_file(dir / "store.json", "new", /*keep_backup=*/true).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "store.json"));
  EXPECT_EQ(read_bytes(dir / "real/store.json"), "new");
  EXPECT_EQ(read_bytes(dir / "real/store.json.bak"), "old");
}

TEST(ReplaceFile, KeepsTheOldFileAsBackupWhenAsked) {
  TempDir dir;
  const std::string path = dir / "store.json";
  write_bytes(path, "first");
  // Only one backup is kept: this older one is overwritten by the file being replaced.
  write_bytes(path + ".bak", "older backup");
  bool backup_done = false;
  ASSERT_TRUE(replace_file(path, "second", /*keep_backup=*/true, &backup_done).ok());
  EXPECT_TRUE(backup_done);
  EXPECT_EQ(read_bytes(path), "second");
  EXPECT_EQ(read_bytes(path + ".bak"), "first");
  // Without a file to keep, nothing is moved and nothing fails.
  backup_done = false;
  ASSERT_TRUE(replace_file(dir / "new.json", "x", /*keep_backup=*/true, &backup_done).ok());
  // True although no backup was made, so the flag does not tell whether a .bak file exists.
  EXPECT_TRUE(backup_done);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.json.bak"));
}

// Another process reads the file without sharing its deletion, as an editor or a backup tool may.
// Windows will not replace it meanwhile: the save tries again for up to a second, then answers
// the system's words and leaves the old file. A reader that lets go within that second does not
// fail the save. On POSIX a reader stands in nobody's way.
TEST(ReplaceFile, AFileHeldOpenByAReader) {
  TempDir dir;
  const std::string path = dir / "store.json";
  write_bytes(path, "old");
  {
    veloria::testing::HeldFile reader(path);
    ASSERT_TRUE(reader.held());
    const auto started = std::chrono::steady_clock::now();
    const IoStatus status = replace_file(path, "new");
    const auto took = std::chrono::steady_clock::now() - started;
    if (on_windows()) {
      EXPECT_FALSE(status.ok());
      EXPECT_GE(took, std::chrono::milliseconds(900));
      EXPECT_EQ(folder_names(dir.path()), std::set<std::string>{"store.json"});
    } else {
      EXPECT_TRUE(status.ok()) << status.message();
    }
  }
  EXPECT_EQ(read_bytes(path), on_windows() ? "old" : "new");

  veloria::testing::HeldFile reader(path);
  ASSERT_TRUE(reader.held());
  std::thread letting_go([&reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    reader.release();
  });
  const IoStatus status = replace_file(path, "newer");
  letting_go.join();
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(read_bytes(path), "newer");
}

// Failures that hold for root as well: a folder where the file should be, a file where a folder
// should be.
TEST(ReplaceFile, FailsWithTheSystemsTextAndLeavesNoTemporaryFile) {
  TempDir dir;
  std::filesystem::create_directories(dir / "store.json/inside");
  write_bytes(dir / "blocker", "a regular file");

  IoStatus onto_folder = replace_file(dir / "store.json", "{}");
  EXPECT_EQ(onto_folder.message(), is_a_folder_text());
  IoStatus under_file = replace_file(dir / "blocker/sub/store.json", "{}");
  EXPECT_EQ(under_file.message(), not_a_folder_text());

  EXPECT_EQ(folder_names(dir.path()), (std::set<std::string>{"blocker", "store.json"}));
  EXPECT_EQ(read_bytes(dir / "blocker"), "a regular file");
}

TEST(CreateFolders, CreatesEveryMissingLevelAndRefusesAFileInTheWay) {
  TempDir dir;
  EXPECT_TRUE(create_folders(dir / "x/y/z").ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y/z"));
  EXPECT_TRUE(create_folders(dir / "x/y/z").ok());
  write_bytes(dir / "x/file", "");
  EXPECT_EQ(create_folders(dir / "x/file").message(), not_a_folder_text());
  EXPECT_EQ(create_folders(dir / "x/file/deeper").message(), not_a_folder_text());
}

// A kill during a save leaves its temporary file behind; the next opening clears away the ones
// whose process has ended, and no other file.
TEST(RemoveStaleTemporaries, RemovesOnlyTemporariesOfEndedProcessesOrThisOne) {
  // A process number that surely names no process: a child that has been waited for.
  const long ended_id = veloria::testing::ended_process_id();
  ASSERT_GT(ended_id, 0);
  const std::string ended = std::to_string(ended_id);
  const std::string self = std::to_string(base::current_process_id());
  veloria::testing::Child sleeper(veloria::testing::helper_program("veloria_test_helper"),
                                  {"sleep"});
  ASSERT_TRUE(sleeper.started());
  const std::string running = std::to_string(sleeper.id());

  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {".store.json." + ended + "-0.tmp", true},
      {".store.json." + ended + "-17.tmp", true},
      {".store.json." + self + "-3.tmp", true},
      {".store.json." + running + "-0.tmp", false},  // perhaps a save in progress
      {".other.json." + ended + "-0.tmp", false},    // another file's
      {".store.json." + ended + ".tmp", false},      // not our naming
      {".store.json.x" + ended + "-0.tmp", false},
      {".store.json." + ended + "-.tmp", false},
      {".store.json.-0.tmp", false},
      {"store.json." + ended + "-0.tmp", false},
      {".store.json." + ended + "-0.tmp.keep", false},
      {"store.json", false},
      {"store.json.bak", false},
  };
  TempDir dir;
  for (const Case& c : cases) write_bytes(dir / c.name, "x");

  EXPECT_EQ(remove_stale_temporaries(dir / "store.json"), 3);
  for (const Case& c : cases) {
    EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
  }
  // A folder that does not exist is no error.
  EXPECT_EQ(remove_stale_temporaries(dir / "absent/store.json"), 0);
}

}  // namespace
}  // namespace veloria::store
