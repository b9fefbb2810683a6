/*
 * Takes the instance lock on files in a temporary folder and checks the three outcomes of an
 * attempt: taken, held elsewhere and failed. A successful attempt carries the lock in a pointer,
 * and resetting that pointer gives the lock up, so a test keeps the attempt alive for as long as
 * the lock must be held. Helper programs stand in for other processes: one holds the lock until it
 * is killed, the other is merely started by the holder.
 */
#include "base/instance_lock.h"

#include "base/platform.h"

#include "../temp_dir.h"
#include "system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace veloria::base {
namespace {

using Outcome = LockAttempt::Outcome;

TEST(InstanceLock, IsRefusedWhileHeldAndNamesTheHolder) {
  testing::TempDir dir;
  const std::string path = dir / "instance.lock";
  LockAttempt first = take_instance_lock(path);
  ASSERT_EQ(first.outcome, Outcome::taken) << first.error;
  ASSERT_NE(first.lock, nullptr);

  LockAttempt second = take_instance_lock(path);
  EXPECT_EQ(second.outcome, Outcome::held_elsewhere);
  EXPECT_EQ(second.lock, nullptr);
  // Both attempts come from this process, so the lock must exclude a second taker inside one
  // process too.
  EXPECT_EQ(second.holder, current_process_id());

  first.lock.reset();
  LockAttempt after = take_instance_lock(path);
  EXPECT_EQ(after.outcome, Outcome::taken) << after.error;
}

TEST(InstanceLock, AHolderKilledWithSigkillLeavesItFree) {
  testing::TempDir dir;
  const std::string path = dir / "instance.lock";
  veloria::testing::Child holder(veloria::testing::helper_program("veloria_test_helper"),
                                 {"hold-lock", path});
  ASSERT_TRUE(holder.started());
  // Waiting for this line keeps the attempt below from racing the helper for the lock.
  ASSERT_EQ(holder.read_line(), "taken");

  LockAttempt refused = take_instance_lock(path);
  EXPECT_EQ(refused.outcome, Outcome::held_elsewhere);
  EXPECT_EQ(refused.holder, holder.id());

  holder.kill();
  // The process must be gone before the next attempt. SIGKILL lets it run no cleanup, so the lock
  // has to end with the process itself.
  ASSERT_TRUE(holder.wait_killed());

  LockAttempt after = take_instance_lock(path);
  EXPECT_EQ(after.outcome, Outcome::taken) << after.error;
  // The new holder's id replaces the dead one's.
  EXPECT_EQ(take_instance_lock(path).holder, current_process_id());
}

// The engine's helper processes are started by the holder and may outlive it for a moment; they
// must not keep the lock.
TEST(InstanceLock, IsNotHeldByAProgramTheHolderStarted) {
  testing::TempDir dir;
  const std::string path = dir / "instance.lock";
  LockAttempt first = take_instance_lock(path);
  ASSERT_EQ(first.outcome, Outcome::taken) << first.error;
  veloria::testing::Child sleeper(veloria::testing::helper_program("veloria_test_helper"),
                                  {"sleep"});
  ASSERT_TRUE(sleeper.started());

  // The sleeper was started while the lock was held. A handle it had inherited could keep the lock
  // alive past this reset.
  first.lock.reset();
  const LockAttempt after = take_instance_lock(path);
  EXPECT_EQ(after.outcome, Outcome::taken) << after.error;
}

TEST(InstanceLock, CreatesTheMissingFoldersPrivately) {
  testing::TempDir dir;
  const std::string path = dir / "runtime/de.example.kiosk/instance-1.lock";
  const LockAttempt attempt = take_instance_lock(path);
  ASSERT_EQ(attempt.outcome, Outcome::taken) << attempt.error;
  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::is_directory(dir / "runtime/de.example.kiosk"));
  EXPECT_TRUE(fs::is_regular_file(path));
  // Windows keeps no permission bits: there the folders are as private as the user's profile.
  if (system_path_style() == PathStyle::posix) {
    // The comparison is exact: 0700 for the folder here and 0600 for the file below, with no bit
    // for group or others.
    EXPECT_EQ(fs::status(dir / "runtime/de.example.kiosk").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST(InstanceLock, FailsWithAReportWhereNoFileCanBe) {
  testing::TempDir dir;
  // A regular file stands where the folder should be.
  ASSERT_EQ(take_instance_lock(dir / "plain").outcome, Outcome::taken);
  const LockAttempt attempt = take_instance_lock(dir / "plain/instance.lock");
  EXPECT_EQ(attempt.outcome, Outcome::failed);
  EXPECT_EQ(attempt.lock, nullptr);
  // The folder's path is also the start of the lock file's path, so a message that names either
  // one passes.
  EXPECT_NE(attempt.error.find(dir / "plain"), std::string::npos) << attempt.error;
}

}  // namespace
}  // namespace veloria::base
