#include "base/instance_lock.h"

#include "../temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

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
  EXPECT_EQ(second.holder, static_cast<long>(::getpid()));

  first.lock.reset();
  LockAttempt after = take_instance_lock(path);
  EXPECT_EQ(after.outcome, Outcome::taken) << after.error;
}

TEST(InstanceLock, AHolderKilledWithSigkillLeavesItFree) {
  testing::TempDir dir;
  const std::string path = dir / "instance.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    LockAttempt held = take_instance_lock(path);
    const char answer = held.outcome == Outcome::taken ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(answer, 'y');

  LockAttempt refused = take_instance_lock(path);
  EXPECT_EQ(refused.outcome, Outcome::held_elsewhere);
  EXPECT_EQ(refused.holder, static_cast<long>(child));

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  LockAttempt after = take_instance_lock(path);
  EXPECT_EQ(after.outcome, Outcome::taken) << after.error;
  // The new holder's id replaces the dead one's.
  EXPECT_EQ(take_instance_lock(path).holder, static_cast<long>(::getpid()));
}

// The engine's helper processes are started by the holder and may outlive it for a moment; they
// must not keep the lock.
TEST(InstanceLock, IsNotHeldByAProgramTheHolderStarted) {
  testing::TempDir dir;
  const std::string path = dir / "instance.lock";
  LockAttempt first = take_instance_lock(path);
  ASSERT_EQ(first.outcome, Outcome::taken) << first.error;
  pid_t sleeper = 0;
  char program[] = "/bin/sleep";
  char seconds[] = "30";
  char* arguments[] = {program, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&sleeper, program, nullptr, nullptr, arguments, environ), 0);

  first.lock.reset();
  const LockAttempt after = take_instance_lock(path);
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
  EXPECT_EQ(after.outcome, Outcome::taken) << after.error;
}

TEST(InstanceLock, CreatesTheMissingFoldersPrivately) {
  testing::TempDir dir;
  const std::string path = dir / "runtime/de.example.kiosk/instance-1.lock";
  const LockAttempt attempt = take_instance_lock(path);
  ASSERT_EQ(attempt.outcome, Outcome::taken) << attempt.error;
  struct stat folder {};
  ASSERT_EQ(::stat((dir / "runtime/de.example.kiosk").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  struct stat file {};
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST(InstanceLock, FailsWithAReportWhereNoFileCanBe) {
  testing::TempDir dir;
  // A regular file stands where the folder should be.
  ASSERT_EQ(take_instance_lock(dir / "plain").outcome, Outcome::taken);
  const LockAttempt attempt = take_instance_lock(dir / "plain/instance.lock");
  EXPECT_EQ(attempt.outcome, Outcome::failed);
  EXPECT_EQ(attempt.lock, nullptr);
  EXPECT_NE(attempt.error.find(dir / "plain"), std::string::npos) << attempt.error;
}

}  // namespace
}  // namespace veloria::base
