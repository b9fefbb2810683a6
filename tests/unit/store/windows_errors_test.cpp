// The store's answers to Windows' errors, on every system: a stand-in file system answers chosen
// calls with Windows' error codes (read as file_system_windows.cpp reads them) and passes the rest
// to a simulated disk.
#include "store/windows_errors.h"

#include "simulated_disk.h"
#include "store/file_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace veloria::store {
namespace {

using testing::SimulatedDisk;

const std::string kFolder = "/c/users/op/appdata/roaming/de.quendrel.veloria-display";
const std::string kPath = kFolder + "/store.json";

// Windows' words for the codes, as the store passes them on.
std::string words(unsigned long code) {
  const std::map<unsigned long, std::string> texts = {
      {kWindowsFileNotFound, "The system cannot find the file specified."},
      {kWindowsPathNotFound, "The system cannot find the path specified."},
      {kWindowsAccessDenied, "Access is denied."},
      {kWindowsSharingViolation,
       "The process cannot access the file because it is being used by another process."},
      {kWindowsFileExists, "The file exists."},
      {kWindowsDiskFull, "There is not enough space on the disk."},
  };
  return texts.at(code) + " (os error " + std::to_string(code) + ")";
}

// Fails the next `times` calls of one operation with a Windows code.
class WindowsFailures final : public FileSystem {
 public:
  struct Failure {
    const char* operation = "";  // "create", "write", "rename", "backup"
    unsigned long code = 0;
    bool replacing = false;  // a rename over a file that is there and not read-only
    int times = 0;
  };

  explicit WindowsFailures(SimulatedDisk& disk) : disk_(disk) {}
  void fail(Failure failure) { failure_ = failure; }
  int calls(const std::string& operation) const {
    auto it = calls_.find(operation);
    return it == calls_.end() ? 0 : it->second;
  }

  FileContent read(const std::string& path) override { return disk_.read(path); }
  std::string follow_link(const std::string& path) override { return disk_.follow_link(path); }
  FsResult stat(const std::string& path, Entry& entry) override { return disk_.stat(path, entry); }
  FsResult make_folder(const std::string& path) override { return disk_.make_folder(path); }
  FsResult create_new(const std::string& path, int& file) override {
    if (auto failed = failing("create")) return failed;
    return disk_.create_new(path, file);
  }
  FsResult set_permissions(int file, unsigned bits) override {
    return disk_.set_permissions(file, bits);
  }
  FsResult write(int file, std::string_view bytes) override {
    if (auto failed = failing("write")) return failed;
    return disk_.write(file, bytes);
  }
  FsResult sync(int file) override { return disk_.sync(file); }
  FsResult close(int file) override { return disk_.close(file); }
  FsResult rename(const std::string& from, const std::string& to) override {
    const bool backup = to.size() > 4 && to.compare(to.size() - 4, 4, ".bak") == 0;
    if (auto failed = failing(backup ? "backup" : "rename")) return failed;
    return disk_.rename(from, to);
  }
  FsResult remove(const std::string& path) override { return disk_.remove(path); }
  FsResult sync_folder(const std::string& folder) override { return disk_.sync_folder(folder); }
  std::vector<std::string> list_folder(const std::string& folder) override {
    return disk_.list_folder(folder);
  }
  FsError not_a_folder() override { return disk_.not_a_folder(); }

 private:
  FsResult failing(const std::string& operation) {
    ++calls_[operation];
    if (failure_.operation != operation || failure_.times == 0) return std::nullopt;
    if (failure_.times > 0) --failure_.times;
    return windows_fs_error(failure_.code, words(failure_.code), failure_.replacing);
  }

  SimulatedDisk& disk_;
  Failure failure_;
  std::map<std::string, int> calls_;
};

TEST(WindowsErrors, EachCodeIsTheKindTheStoreDecidesOn) {
  using Kind = FsError::Kind;
  const struct {
    unsigned long code;
    bool replacing;
    Kind kind;
  } cases[] = {
      {kWindowsFileExists, false, Kind::exists},    {kWindowsAlreadyExists, false, Kind::exists},
      {kWindowsFileNotFound, false, Kind::missing}, {kWindowsPathNotFound, false, Kind::missing},
      {kWindowsDirectory, false, Kind::not_folder}, {kWindowsSharingViolation, false, Kind::busy},
      {kWindowsLockViolation, false, Kind::busy},   {kWindowsAccessDenied, true, Kind::busy},
      {kWindowsAccessDenied, false, Kind::other},   {kWindowsDiskFull, false, Kind::other},
  };
  for (const auto& c : cases) {
    const FsError error = windows_fs_error(c.code, "words", c.replacing);
    EXPECT_EQ(error.kind, c.kind) << c.code << (c.replacing ? " replacing" : "");
    EXPECT_EQ(error.text, "words");
  }
}

// What a save does for each failure: whether it succeeds, what it answers, how often it tried,
// and what is left on the disk (the old file, or the new, and never a temporary).
TEST(WindowsErrors, TheStoresAnswersToEachFailure) {
  using Failure = WindowsFailures::Failure;
  struct Case {
    const char* what;
    Failure failure;
    bool keep_backup;
    std::string answer;  // "" for success
    std::string operation;
    int tries;  // of `operation`; 0: not counted
  };
  const std::vector<Case> cases = {
      {"held by a reader a moment",
       {"rename", kWindowsSharingViolation, false, 3},
       false,
       "",
       "rename",
       4},
      {"held without shared deletion a moment",
       {"rename", kWindowsAccessDenied, true, 2},
       false,
       "",
       "rename",
       3},
      {"held until the patience ends",
       {"rename", kWindowsSharingViolation, false, -1},
       false,
       words(kWindowsSharingViolation),
       "rename",
       0},
      {"read-only",
       {"rename", kWindowsAccessDenied, false, -1},
       false,
       words(kWindowsAccessDenied),
       "rename",
       1},
      {"the backup's move held a moment",
       {"backup", kWindowsSharingViolation, false, 2},
       true,
       "",
       "backup",
       3},
      {"no file to keep as backup",
       {"backup", kWindowsFileNotFound, false, 1},
       true,
       "",
       "backup",
       1},
      {"the disk full",
       {"write", kWindowsDiskFull, false, 1},
       false,
       words(kWindowsDiskFull),
       "write",
       1},
      {"a leftover temporary's name",
       {"create", kWindowsFileExists, false, 2},
       false,
       "",
       "create",
       3},
      {"the folder gone",
       {"create", kWindowsPathNotFound, false, 1},
       false,
       words(kWindowsPathNotFound),
       "create",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedDisk disk;
    disk.add_file(kPath, "old");
    WindowsFailures fs(disk);
    fs.fail(c.failure);
    const auto started = std::chrono::steady_clock::now();
    const IoStatus status = replace_file(fs, kPath, "new", c.keep_backup);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(status.message(), c.answer);
    if (c.tries > 0) {
      EXPECT_EQ(fs.calls(c.operation), c.tries);
    }
    // A file held for longer is tried again for a second, no longer.
    if (c.failure.times < 0 && c.failure.code != kWindowsAccessDenied) {
      EXPECT_GE(took, std::chrono::milliseconds(900));
      EXPECT_GT(fs.calls(c.operation), 10);
    }
    const bool saved = c.answer.empty();
    EXPECT_EQ(disk.read(kPath).bytes, saved ? "new" : "old");
    std::vector<std::string> expected = {"store.json"};
    if (saved && c.keep_backup && c.failure.code != kWindowsFileNotFound) {
      expected.push_back("store.json.bak");
    }
    if (std::string(c.failure.operation) == "backup" && c.failure.code == kWindowsFileNotFound) {
      // The stand-in said the old file was gone; the disk still holds it, and the new one
      // replaced it.
      expected = {"store.json"};
    }
    EXPECT_EQ(disk.list_folder(kFolder), expected);
  }
}

}  // namespace
}  // namespace veloria::store
