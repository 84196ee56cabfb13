// What a killed run leaves in the folders the launcher writes: the temporaries of its writes
// and copies. The next run removes exactly those, never a file of the player's or of a release
// whose name only looks alike.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/EndToEndFixture.h"
#include "support/ChildProcess.h"
#include "util/FileOps.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::EndToEndTest;
using testing_support::NamesIn;
using testing_support::PatternBytes;
using testing_support::ReadText;
using testing_support::WriteText;

std::int64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

using LeftoversTest = EndToEndTest;

// Names a killed run of the launcher leaves (its temporaries), and names of the player's (or
// of a release) that must stay although they look alike.
struct Planted {
  const char* name;
  bool leftover;
};
constexpr Planted kPlanted[] = {
    {".vantora~0123456789abcdef.tmp", true},
    {".vantora~fedcba9876543210.tmp", true},
    {"x.tmpl", false},
    {"x.tmp", false},
    {"notes.txt.tmp1a2b", false},
    {".vantora~0123456789abcde.tmp", false},   // one digit short
    {".vantora~0123456789ABCDEF.tmp", false},  // the launcher writes lowercase digits
    {".vantora~0123456789abcdef.tmp.bak", false},
    {"a.vantora~0123456789abcdef.tmp", false},
};

TEST_F(LeftoversTest, TheNextRunRemovesWhatAKilledRunLeftWhereItWrites) {
  PublishGame({{"data/level0", PatternBytes(20000, 1)}, {"readme.txt", "release 1"}}, "1_0_0");
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  // The game folder, a folder of it the update writes into, the update folder, the launcher
  // folder and its settings folder.
  const std::vector<std::string> folders = {gameFolder(), gameFolder() + "/data",
                                            launcherFolder() + "/update", launcherFolder(),
                                            launcherFolder() + "/save"};
  for (const auto& folder : folders) {
    util::CreateFolderTree(folder);
    for (const Planted& planted : kPlanted) WriteText(folder + "/" + planted.name, "left");
  }
  // A folder of that shape is no temporary the launcher made.
  util::CreateFolderTree(gameFolder() + "/.vantora~00000000000000ff.tmp");
  PublishGame({{"data/level0", PatternBytes(20000, 2)}, {"readme.txt", "release 2"}}, "1_0_1");
  ASSERT_EQ(RunCli({"update"}), 0);
  EXPECT_EQ(ReadText(gameFolder() + "/data/level0"), PatternBytes(20000, 2));
  for (const auto& folder : folders) {
    for (const Planted& planted : kPlanted)
      EXPECT_EQ(util::IsFile(folder + "/" + planted.name), !planted.leftover)
          << folder << "/" << planted.name;
  }
  EXPECT_TRUE(util::IsFolder(gameFolder() + "/.vantora~00000000000000ff.tmp"));
}

// The replace mode copies the new executable over the old one through a temporary beside it.
// Killed in the middle of that copy it leaves the temporary; the next start removes it.
TEST_F(LeftoversTest, KilledSelfReplaceLeavesNoTemporaryAfterTheNextStart) {
  const std::string launcher = launcherFolder();
  util::CreateFolderTree(launcher + "/update");
  // The replace mode runs as a copy of the launcher; a hard link serves (it is named by the
  // path it was started through).
  ASSERT_EQ(::link((launcher + "/launcher.exe").c_str(), (launcher + "/launcher_temp.exe").c_str()),
            0);
  const std::set<std::string> own = NamesIn(launcher);
  const std::string installed = util::Md5OfFile(launcher + "/launcher.exe").md5;
  bool killedInCopy = false;
  for (int attempt = 0; attempt < 5 && !killedInCopy; ++attempt) {
    WriteText(launcher + "/update/launcher.exe", PatternBytes(64 << 20, 50 + attempt));
    ChildProcess replace(launcher + "/launcher_temp.exe",
                         {"replace", "./update/launcher.exe", "./launcher.exe", ""}, launcher,
                         root_ / "replace.log");
    auto copying = [&] {
      for (const auto& name : NamesIn(launcher))
        if (own.count(name) == 0 && FileSize(launcher + "/" + name) > (4 << 20)) return true;
      return false;
    };
    killedInCopy =
        testing_support::WaitFor([&] { return copying() || replace.Ended(); }, 60s) && copying();
    replace.Signal(SIGKILL);
    replace.Wait(10s);
    if (!killedInCopy) {
      // Too late: the copy was done. The launcher and its replace copy come back for the next
      // attempt.
      ASSERT_TRUE(util::CopyFileOver(LAUNCHER_EXE, launcher + "/launcher.exe", 0755));
      util::DeleteFile(launcher + "/launcher_temp.exe");
      ASSERT_EQ(
          ::link((launcher + "/launcher.exe").c_str(), (launcher + "/launcher_temp.exe").c_str()),
          0);
    }
  }
  ASSERT_TRUE(killedInCopy) << "no kill landed in the copy";
  EXPECT_EQ(util::Md5OfFile(launcher + "/launcher.exe").md5, installed) << "not replaced yet";
  EXPECT_GT(NamesIn(launcher).size(), own.size()) << "the kill left the copy's temporary";
  // The next start of the launcher, which begins with its own update check.
  util::DeleteFile(launcher + "/launcher_temp.exe");
  PublishGame({{"a.bin", "a"}}, "1_0_0");
  EXPECT_EQ(RunCli({"install", gameFolder()}), 0);
  std::set<std::string> left = NamesIn(launcher);
  for (const auto& name : own)
    if (name != "launcher_temp.exe") left.erase(name);
  for (const char* made : {"update", "exception", "launcher_version_map.txt"}) left.erase(made);
  std::string names;
  for (const auto& name : left) names += " " + name;
  EXPECT_TRUE(left.empty()) << "left in the launcher folder:" << names;
}

}  // namespace
