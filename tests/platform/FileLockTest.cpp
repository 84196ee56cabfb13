/*
 * Checks that a file lock has one holder at a time, within a process and across processes, and
 * that it ends with its holder, even a killed one. The rule for a running game is then tested on
 * top of the same lock.
 */
#include <gtest/gtest.h>

#include "core/LauncherCore.h"
#include "platform/FileLock.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

TEST(FileLockTest, ExclusiveWithinAndAcrossProcesses) {
  testing_support::TempFolder temp;
  const std::string path = temp / "x.lock";
  EXPECT_FALSE(platform::FileLock::IsHeld(path)) << "never created";
  {
    auto first = platform::FileLock::TryAcquire(path);
    ASSERT_TRUE(first);
    EXPECT_FALSE(platform::FileLock::TryAcquire(path));
    EXPECT_TRUE(platform::FileLock::IsHeld(path));
  }
  EXPECT_FALSE(platform::FileLock::IsHeld(path)) << "released with its holder";

  ChildProcess holder(TEST_HELPER_EXE, {"hold-lock", path, "3000"});
  // The child starts on its own time; its ready file tells that the lock can be tested.
  ASSERT_TRUE(testing_support::WaitFor([&] { return util::IsFile(path + ".ready"); }, 10s));
  EXPECT_TRUE(platform::FileLock::IsHeld(path));
  EXPECT_FALSE(platform::FileLock::Acquire(path, 100ms));
  // SIGKILL cannot be caught, so no code of the child gets to release the lock.
  holder.Signal(SIGKILL);  // a crashed holder releases too
  holder.Wait(10s);
  EXPECT_TRUE(platform::FileLock::Acquire(path, 2s));
}

TEST(FileLockTest, GameRunningRuleFollowsTheGameLock) {
  testing_support::TempFolder temp;
  // Comes before the first query, so that the game lock is looked up under the test's own folder.
  testing_support::IsolateUserFolders(temp.path());
  EXPECT_FALSE(core::LauncherCore::IsGameRunning());
  auto game = platform::FileLock::TryAcquire(platform::RuntimePath(platform::kGameLockName));
  ASSERT_TRUE(game);
  EXPECT_TRUE(core::LauncherCore::IsGameRunning());
  EXPECT_TRUE(core::LauncherCore::IsGameRunning()) << "asking does not take the lock";
}

}  // namespace
