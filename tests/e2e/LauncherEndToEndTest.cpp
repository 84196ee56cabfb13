// The launcher's own update through the real replace mode, and the ready state's periodic
// checks driven by a test clock.
#include <dirent.h>
#include <unistd.h>

#include <future>
#include <set>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "e2e/EndToEndFixture.h"
#include "e2e/InProcessLauncher.h"
#include "loop/ThreadRegistry.h"
#include "pipeline/States.h"
#include "support/ChildProcess.h"
#include "support/RegisteredThread.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"
#include "util/TickClock.h"

namespace {

using namespace std::chrono_literals;
using testing_support::EndToEndTest;
using testing_support::ReadText;
using testing_support::WaitFor;
using testing_support::WriteText;

// Process ids of the replace-mode copies of the launcher running in `folder` (other tests
// may run theirs at the same time elsewhere).
std::set<int> ReplaceProcesses(const std::string& folder) {
  std::set<int> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = ::readdir(proc)) {
    // Entries that are not processes, such as "self", convert to 0 and are skipped.
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    // The kernel separates the arguments in cmdline with NUL bytes, so the two words are searched
    // for one by one instead of as one phrase.
    const std::string command = ReadText("/proc/" + std::string(entry->d_name) + "/cmdline");
    char cwd[4096] = {};
    const std::string link = "/proc/" + std::string(entry->d_name) + "/cwd";
    // readlink adds no terminator and returns -1 when the process has gone or may not be
    // inspected, so the path is built from the length and only when that is positive.
    const ssize_t length = ::readlink(link.c_str(), cwd, sizeof cwd - 1);
    if (command.find("launcher_temp.exe") != std::string::npos &&
        command.find("replace") != std::string::npos && length > 0 &&
        std::string(cwd, static_cast<std::size_t>(length)) == folder)
      found.insert(pid);
  }
  ::closedir(proc);
  return found;
}

using LauncherEndToEndTest = EndToEndTest;

// Publishes a launcher release whose executable is a test helper, runs the update command and then
// watches the folder until the replacement has finished by itself. The helper's record proves that
// the new executable was started, and the remaining checks compare each published file with its
// installed copy.
TEST_F(LauncherEndToEndTest, SelfUpdateGoesThroughOneReplaceProcessAndRestarts) {
  const std::string published = files() + "/launcher";
  // The new "launcher.exe" records that it was started, in the folder it was started in.
  ASSERT_TRUE(util::CopyFileOver(TEST_HELPER_EXE, published + "/launcher.exe"));
  util::CreateFolderTree(published + "/cef");
  WriteText(published + "/cef/libcef.so", "browser runtime 2");
  WriteText(published + "/LomaN.ttf", "font 2");
  WriteText(published + "/resources.zip", "skin package 2");
  Json::Value list(Json::objectValue);
  // Digest and size are taken from the files just written, so the map describes exactly the bytes
  // the publisher serves.
  for (const char* key : {"launcher.exe", "cef/libcef.so", "LomaN.ttf", "resources.zip"}) {
    const util::Md5Result digest = util::Md5OfFile(published + "/" + key);
    list[key]["md5"] = digest.md5;
    list[key]["size"] = static_cast<Json::Int64>(digest.count);
  }
  Json::Value map(Json::objectValue);
  map["version"] = "1.0.1";
  map["list"] = list;
  // The text is kept because the installed map is later compared with it byte for byte.
  const std::string mapText = util::WriteJsonText(map);
  PublishLauncherMap(mapText);

  std::set<int> replacers;
  std::string output;
  const std::string launcher = launcherFolder();
  // Exit code 3 goes with the message that a new version is ready. The files are not expected to
  // be in place yet, hence the polling below.
  EXPECT_EQ(RunCli({"--yes", "update"}, &output), 3);
  EXPECT_NE(output.find("A new version of the launcher is ready"), std::string::npos) << output;
  ASSERT_TRUE(WaitFor(
      [&] {
        // Every poll samples the running processes. The set keeps distinct ids, so one process
        // seen in many polls counts once, while a second replace process would make the size 2.
        for (int pid : ReplaceProcesses(launcher)) replacers.insert(pid);
        // Both conditions are needed: the record shows that the new executable ran, and the
        // missing copy shows that the cleanup is over.
        return util::IsFile(launcher + "/record.txt") &&
               !util::IsFile(launcher + "/launcher_temp.exe");
      },
      60s));
  EXPECT_EQ(replacers.size(), 1u);
  EXPECT_EQ(util::Md5OfFile(launcher + "/launcher.exe").md5, util::Md5OfFile(TEST_HELPER_EXE).md5);
  // An argc of 1 means a plain start with no arguments left over from the replace mode.
  EXPECT_EQ(ReadText(launcher + "/record.txt"), "cwd=" + launcher + "\nargc=1\n");
  EXPECT_EQ(ReadText(launcher + "/launcher_version_map.txt"), mapText);
  EXPECT_FALSE(util::IsFile(launcher + "/tmp_launcher_version_map.txt"));
  EXPECT_EQ(ReadText(launcher + "/cef/libcef.so"), "browser runtime 2");
  EXPECT_EQ(ReadText(launcher + "/LomaN.ttf"), "font 2");
  // The font is expected twice, in the launcher folder and in the user's font folder.
  EXPECT_EQ(ReadText(std::string(std::getenv("XDG_DATA_HOME")) + "/fonts/LomaN.ttf"), "font 2");
  EXPECT_EQ(ReadText(launcher + "/resources.zip"), "skin package 2");
  EXPECT_FALSE(util::IsFile(launcher + "/update/cef_update.txt"));
  EXPECT_FALSE(util::IsFile(launcher + "/update/font_update.txt"));
}

// Installs release 1, starts the launcher in process, publishes release 2 and moves the clock past
// both check periods. The update must be noticed and announced while the installed files stay as
// they are.
TEST_F(LauncherEndToEndTest, PeriodicChecksFindANewGameVersionWithoutDownloading) {
  PublishGame({{"a.bin", "release 1"}}, "1_0_0");
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  // Launcher check every 5 minutes, game check every 6.
  WriteSettings(publisher_->ownBase(), "", 5);
  testing_support::InProcessLauncher launcher(launcherFolder());
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_TRUE(launcher.WaitReady());
  PublishGame({{"a.bin", "release 2"}}, "1_0_1");
  ASSERT_TRUE(launcher.WaitTicks(100));  // nothing is due before the periods elapse
  // Counting starts afresh here, so requests made by the install or the launcher's start cannot
  // satisfy the checks below.
  publisher_->ResetStats();
  EXPECT_TRUE(publisher_->GateQueries().empty());

  // One step of 361000 ms takes the clock from 1000 to 362000, past the 300000 ms of the launcher
  // check and the 360000 ms of the game check with a second to spare.
  launcher.clock.Advance(6 * 60000 + 1000);
  EXPECT_TRUE(WaitFor([&] { return launcher.window.Saw(core::WM_REFRESH_ACTION, 0); }, 30s));
  // The two versions part here: the target follows the publisher, while the local one moves only
  // when an update is applied.
  EXPECT_EQ(core.Snapshot().targetGameVersion.Get(), "1_0_1");
  EXPECT_EQ(core.Snapshot().localGameVersion.Get(), "1_0_0");
  EXPECT_TRUE(core.HasPendingGameUpdate());
  // The launcher check ran as well, and no game file travelled.
  EXPECT_GE(publisher_->Stats()["launcher/launcher_version_map.txt"].requests, 1);
  // The map was requested although the served game bytes below must be 0, so that figure leaves
  // the map out and counts game files.
  EXPECT_GE(publisher_->Stats()["game/version_map.txt"].requests, 1);
  EXPECT_EQ(GameBytesServed(), 0);
  EXPECT_EQ(ReadText(gameFolder() + "/a.bin"), "release 1");
}

}  // namespace
