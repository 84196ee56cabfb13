// Start-up, single instance and the replace chain with real launcher.exe processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "app/Startup.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "platform/FileLock.h"
#include "platform/MessagePort.h"
#include "platform/SelfReplace.h"
#include "platform/UserFolders.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadText;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::WaitFor;

// Each test gets user folders and a launcher folder of its own, so the lock, port and settings of
// a launcher already running on the machine stay out of it. A test either plays the first instance
// itself or starts a real one.
class StartupProcessTest : public ::testing::Test {
 protected:
  StartupProcessTest() {
    testing_support::IsolateUserFolders(user.path());
    EXPECT_TRUE(util::CopyFileOver(LAUNCHER_EXE, launcher / "launcher.exe", 0755));
  }
  // Plays the first instance: holds the lock and the port, recording what arrives.
  void BecomeFirstInstance() {
    lock = platform::FileLock::TryAcquire(platform::RuntimePath(platform::kInstanceLockName));
    ASSERT_TRUE(lock);
    // The handler drops the connection id and widens the message number to 64 bits, so a whole
    // message compares as one array of three numbers.
    ASSERT_TRUE(
        port.Start(platform::RuntimePath(platform::kMessagePortName),
                   [this](platform::ConnectionId, std::uint32_t m, std::int64_t w, std::int64_t l) {
                     std::lock_guard guard(mutex);
                     received.push_back({m, w, l});
                   }));
  }
  // Returns a copy made under the mutex, so a caller can compare it while more messages arrive.
  std::vector<std::array<std::int64_t, 3>> Received() {
    std::lock_guard guard(mutex);
    return received;
  }
  // Blocks until the process ends, so this suits only starts that end by themselves; a launcher
  // that stays up needs its own ChildProcess.
  int Run(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout = 20s) {
    ChildProcess child(launcher / "launcher.exe", arguments);
    return child.Wait(timeout);
  }

  TempFolder user;
  TempFolder launcher;
  // A member, so that the lock is still held after BecomeFirstInstance returns.
  std::optional<platform::FileLock> lock;
  platform::MessagePortServer port;
  std::mutex mutex;
  std::vector<std::array<std::int64_t, 3>> received;
};

TEST_F(StartupProcessTest, SecondStartHandsOverToTheFirstInstanceAndEnds) {
  BecomeFirstInstance();
  EXPECT_EQ(Run({}), 0);
  // The sender's exit does not prove that the handler has run yet, hence the wait; the assertion
  // also keeps the index below within range.
  ASSERT_TRUE(WaitFor([&] { return !Received().empty(); }, 5s));
  EXPECT_EQ(Received()[0], (std::array<std::int64_t, 3>{2026, 0, 0}));
  EXPECT_EQ(Run({"set_language", "de"}), 0) << "set_language is a normal start too";
  // The list is never cleared: the first start's message is still in it, so the second one makes
  // 2.
  ASSERT_TRUE(WaitFor([&] { return Received().size() == 2; }, 5s));
}

TEST_F(StartupProcessTest, ToolAndReplaceLinesNeverTouchTheInstance) {
  BecomeFirstInstance();
  EXPECT_EQ(Run({"make_version", "1.2.3"}), 0);
  // Started by hand as launcher.exe, replace mode applies nothing, and keeps the executable.
  EXPECT_EQ(Run({"replace", "", "", ""}), 0);
  EXPECT_TRUE(util::IsFile(launcher / "launcher.exe"));
  // A message of ours after the runs have ended: once it is in, theirs would have been too.
  platform::MessagePortClient after;
  ASSERT_TRUE(after.Connect(platform::RuntimePath(platform::kMessagePortName), "test"));
  ASSERT_TRUE(after.Send(1, 2, 3));
  ASSERT_TRUE(WaitFor([&] { return !Received().empty(); }, 5s));
  // Comparing the whole list, not just its first entry, shows that neither run sent a message
  // before this one.
  EXPECT_EQ(Received(), (std::vector<std::array<std::int64_t, 3>>{{1, 2, 3}}));
}

TEST_F(StartupProcessTest, NormalRunAnswersTheGameAndEndsCleanly) {
  // Nobody plays the first instance here: this process has to take the lock and open the port
  // itself.
  ChildProcess first(launcher / "launcher.exe", {});
  const std::string socket = platform::RuntimePath(platform::kMessagePortName);
  // Both signs are needed: the lock alone does not mean that the port accepts connections yet, and
  // a socket file alone does not show that a launcher owns it.
  ASSERT_TRUE(WaitFor(
      [&] {
        return platform::FileLock::IsHeld(platform::RuntimePath(platform::kInstanceLockName)) &&
               ::access(socket.c_str(), F_OK) == 0;
      },
      20s));
  // Without a "cef" folder the launcher runs without the browser.
  EXPECT_FALSE(util::IsFolder(launcher / "cef"));

  EXPECT_EQ(Run({}), 0) << "a second start ends at once";

  // The game makes itself known first and asks second. Only the kind of the answer is checked; its
  // two values are left open.
  platform::MessagePortClient game;
  ASSERT_TRUE(game.Connect(socket, core::kGameWindowClass));
  ASSERT_TRUE(game.Send(core::WM_GAME_WINDOW, 0, 0));
  ASSERT_TRUE(game.Send(core::WM_GAME_ASK_PREDLC, 0, 0));
  std::uint32_t m = 0;
  std::int64_t w = 0, l = 0;
  ASSERT_TRUE(game.Receive(m, w, l, 10s));
  EXPECT_EQ(m, core::WM_PREDLC_STATUS);

  // The first launcher ends by message and the one below by signal, so both ways out are covered.
  // The lock must be free in between, or the next start would hand over and end.
  ASSERT_TRUE(game.Send(core::WM_EXIT_LAUNCHER, 0, 0));
  EXPECT_EQ(first.Wait(20s), 0);
  EXPECT_FALSE(platform::FileLock::IsHeld(platform::RuntimePath(platform::kInstanceLockName)));

  ChildProcess second(launcher / "launcher.exe", {});
  ASSERT_TRUE(WaitFor([&] { return ::access(socket.c_str(), F_OK) == 0; }, 20s));
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(20s), 0) << "a termination signal runs the clean-up and ends with 0";
  EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "the port is removed";
}

// The lock and port folder when the usual one cannot be trusted: another account made it
// first, or it is a link. The launcher, a second start, the game and launcher-message all find
// the same folder of this user's own, and with none to be had the launcher does not run.
TEST_F(StartupProcessTest, InstanceLockFolderIsTheUsersOwnOrNone) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another account needs root";
  constexpr uid_t kNobody = 65534;
  const std::string temp = user / "tmp";
  // For user id 0 the name ends in "vnt-launcher-0". The cases take this path before the launcher
  // can, or leave it free.
  const std::string squatted = temp + "/vnt-launcher-" + std::to_string(::getuid());
  const std::string cache = user / "cache/vnt-launcher";
  ASSERT_TRUE(util::CreateFolderTree(temp));
  ::chmod(temp.c_str(), 01777);
  // Mode 0777 leaves the folder open to everyone, so its owner is what rules it out, not a lack of
  // access. The assertion leaves only this lambda, not the test.
  const auto byAnotherAccount = [](const std::string& folder) {
    util::CreateFolderTree(folder);
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    ::chmod(folder.c_str(), 0777);
  };
  // prepare runs within the loop, after the clean-up and before the launcher starts; `runtime` is
  // a name below the user folder, not a full path.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* runtime;     // XDG_RUNTIME_DIR; null: unset
    std::string lockFolder;  // empty: no folder can be had
    std::function<void()> afterStart = [] {};
  } cases[] = {
      {"temp folder made by another account", [&] { byAnotherAccount(squatted); }, nullptr, cache},
      // The other account removes its folder once the launcher runs: later processes still
      // meet the running launcher where it is.
      {"temp folder freed after the start", [&] { byAnotherAccount(squatted); }, nullptr, cache,
       [&] { std::filesystem::remove(squatted); }},
      {"temp folder is a link",
       [&] {
         // The target is a private folder of the right owner, so the link itself is the only thing
         // wrong.
         util::CreateFolderTree(user / "elsewhere");
         ::chmod((user / "elsewhere").c_str(), 0700);
         ASSERT_EQ(::symlink((user / "elsewhere").c_str(), squatted.c_str()), 0);
       },
       nullptr, cache},
      {"runtime folder of another account",
       [&] {
         // Mode 0700 is what a runtime folder should have, which leaves the owner as the only
         // fault. Nobody has taken the temp path in this case, so the launcher makes its folder
         // there.
         byAnotherAccount(user / "other-run");
         ::chmod((user / "other-run").c_str(), 0700);
       },
       "other-run", squatted},
      {"no folder to be had",
       [&] {
         // The temp path is taken, and the cache path will lead through a plain file, below which
         // no folder can be made.
         byAnotherAccount(squatted);
         testing_support::WriteText(user / "cache-file", "");
       },
       nullptr, ""},
  };
  ScopedEnv tmpdir("TMPDIR", temp.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // Leftovers of the case before would decide this one: a lock folder could already stand, or a
    // "save" folder could look like the work of a launcher that should not have run.
    for (const std::string& left : {squatted, cache, launcher / "save"})
      std::filesystem::remove_all(left, ignored);  // links too, never followed
    c.prepare();
    const std::string runtime = c.runtime ? user / c.runtime : "";
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", c.runtime ? runtime.c_str() : nullptr);
    // With no folder expected, the cache home is "cache-file/sub", whose parent is the file that
    // prepare wrote.
    const std::string cacheHome = c.lockFolder.empty() ? user / "cache-file/sub" : user / "cache";
    ScopedEnv cacheEnv("XDG_CACHE_HOME", cacheHome.c_str());

    ChildProcess first(launcher / "launcher.exe", {}, "", user / "first.txt");
    if (c.lockFolder.empty()) {
      EXPECT_EQ(first.Wait(20s), app::kExitNoInstanceLock) << "ends instead of running unlocked";
      EXPECT_NE(ReadText(user / "first.txt").find("instance lock"), std::string::npos)
          << ReadText(user / "first.txt");
      EXPECT_FALSE(util::IsFolder(launcher / "save")) << "nothing ran";
      continue;
    }
    // Built from the folder the case expects rather than asked of RuntimePath, so the test itself
    // says where the launcher must be.
    const std::string socket = c.lockFolder + "/" + platform::kMessagePortName;
    if (!WaitFor(
            [&] {
              return platform::FileLock::IsHeld(c.lockFolder + "/" + platform::kInstanceLockName) &&
                     ::access(socket.c_str(), F_OK) == 0;
            },
            20s)) {
      // A failure without a return: the remaining cases still run.
      ADD_FAILURE() << "no lock and port in " << c.lockFolder << "\n"
                    << ReadText(user / "first.txt");
      continue;
    }
    struct stat st {};
    // lstat does not follow links, so a link to a good folder would fail the S_ISDIR check below.
    ASSERT_EQ(::lstat(c.lockFolder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and leaves the permissions: access for the owner and
    // nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());

    // In the case that frees the temp folder, the usual path is available again from here on, yet
    // the processes below must still choose the cache folder.
    c.afterStart();
    EXPECT_EQ(Run({}), 0) << "a second start hands over and ends";
    ChildProcess game(STAND_IN_GAME_EXE, {"x"}, user.path());
    EXPECT_TRUE(WaitFor(
        [&] { return platform::FileLock::IsHeld(c.lockFolder + "/" + platform::kGameLockName); },
        10s))
        << "the game locks beside the launcher";
    game.Signal(SIGTERM);
    game.Wait(10s);
    ChildProcess message(LAUNCHER_MESSAGE_EXE, {"2028", "0", "0"});
    EXPECT_EQ(message.Wait(10s), 0) << "launcher-message reaches the launcher";
    // No signal went to this launcher, so the message sent above is what has to end it.
    EXPECT_EQ(first.Wait(20s), 0);
  }
}

TEST_F(StartupProcessTest, ReplaceChainInstallsTheNewLauncherAppliesListsAndRestarts) {
  // The paths below are relative, and the helper started here works on them too, so the current
  // folder must be the launcher's.
  testing_support::ScopedCurrentFolder current(launcher.path());
  util::CreateFolderTree("./update/cef");
  // The helper program plays both the new launcher and, as restart-marker, the program started at
  // the end. No mode is asked for here, while the X_OK check below wants the installed file
  // executable.
  ASSERT_TRUE(util::CopyFileOver(TEST_HELPER_EXE, "./update/launcher.exe"));
  ASSERT_TRUE(util::CopyFileOver(TEST_HELPER_EXE, "./restart-marker", 0755));
  testing_support::WriteText("./update/cef/libcef.so", "cef v2");
  testing_support::WriteText("./update/LomaN.ttf", "loma v2");
  testing_support::WriteText("./update/LomaB.ttf", "loma bold v2");
  util::WriteStringListFile("./update/cef_update.txt", {"cef/libcef.so"});
  util::WriteStringListFile("./update/font_update.txt", {"LomaN.ttf", "LomaB.ttf"});
  const std::string fonts = platform::FontFolder();
  // A folder bearing the font's name blocks the file, so one of the two listed fonts fails while
  // the other goes through.
  util::CreateFolderTree(fonts + "/LomaB.ttf");  // a font in use: cannot be replaced

  ASSERT_TRUE(platform::StartReplaceHelper("./restart-marker", true));
  // The temporary launcher must be there before its absence means anything: without this check,
  // the next wait could pass before the chain had begun.
  ASSERT_TRUE(util::IsFile("./launcher_temp.exe"));
  ASSERT_TRUE(WaitFor([] { return !util::IsFile("./launcher_temp.exe"); }, 30s));
  // The restart program writes this file, so its arrival shows that the chain reached its last
  // step.
  ASSERT_TRUE(WaitFor([] { return util::IsFile("./record.txt"); }, 10s));

  EXPECT_EQ(ReadText("./launcher.exe"), ReadText(TEST_HELPER_EXE)) << "new launcher in place";
  EXPECT_EQ(::access("./launcher.exe", X_OK), 0);
  EXPECT_EQ(ReadText("./cef/libcef.so"), "cef v2");
  // A list whose files all went in is deleted; the font list below had one failure, so it stays
  // together with the font still to be installed.
  EXPECT_FALSE(util::IsFile("./update/cef_update.txt"));
  EXPECT_EQ(ReadText(fonts + "/LomaN.ttf"), "loma v2");
  // The font lands in two places, the user's font folder and the launcher folder.
  EXPECT_EQ(ReadText("./LomaN.ttf"), "loma v2");
  EXPECT_TRUE(util::IsFile("./update/font_update.txt")) << "kept for the font that failed";
  EXPECT_TRUE(util::IsFile("./update/LomaB.ttf"));
  EXPECT_EQ(ReadText("./record.txt"), "cwd=" + launcher.path() + "\nargc=1\n")
      << "the restart program runs with no arguments";
}

TEST_F(StartupProcessTest, MakeVersionMapsTheLauncherFolderQuietly) {
  BecomeFirstInstance();  // works while another instance runs
  util::CreateFolderTree(launcher / "cef/locales");
  testing_support::WriteText(launcher / "cef/locales/en.pak", "abc");
  // An empty file must be listed like the others.
  testing_support::WriteText(launcher / "cef/libcef.so", "");
  testing_support::WriteText(launcher / "LomaB.ttf", "bold");
  // Started directly rather than through Run, because the output has to be caught.
  ChildProcess tool(launcher / "launcher.exe", {"make_version", "2.0.1"}, "", user / "out.txt");
  ASSERT_EQ(tool.Wait(60s), 0);
  EXPECT_EQ(ReadText(user / "out.txt"), "") << "prints nothing";

  const std::string map = launcher / "launcher_version_map.txt";
  EXPECT_EQ(core::ReadMapVersion(map, "x"), "2.0.1");
  core::VersionMap parsed;
  std::string error;
  ASSERT_TRUE(core::ParseVersionMap(ReadText(map), parsed, error)) << error;
  std::vector<std::string> keys;
  for (const auto& [key, entry] : parsed) keys.push_back(key);
  // Byte order puts the capital L before the small c. Folders get no entries of their own, and
  // files inside them are named by their path from the launcher folder.
  EXPECT_EQ(keys, (std::vector<std::string>{"LomaB.ttf", "cef/libcef.so", "cef/locales/en.pak",
                                            "launcher.exe"}));
  // This is the well-known MD5 of "abc", with its length of 3.
  EXPECT_EQ(parsed.at("cef/locales/en.pak"),
            (core::FileEntry{"900150983cd24fb0d6963f7d28e17f72", 3}));
  // The fixture copied this launcher, so the source file gives the expected sum and size.
  EXPECT_EQ(parsed.at("launcher.exe").md5, util::Md5OfFile(LAUNCHER_EXE).md5);
  EXPECT_EQ(parsed.at("launcher.exe").size, util::Md5OfFile(LAUNCHER_EXE).count);
  // Checked on the raw text, since a parser accepts any indentation.
  EXPECT_NE(ReadText(map).find("\n\t\"list\""), std::string::npos) << "tab indentation";

  util::DeleteFolderTree(launcher / "cef");
  util::DeleteFile(launcher / "LomaB.ttf");
  // An empty version number is replaced by 1.0.0.
  EXPECT_EQ(Run({"make_version", ""}), 0);
  EXPECT_EQ(core::ReadMapVersion(map, "x"), "1.0.0");
  ASSERT_TRUE(core::ParseVersionMap(ReadText(map), parsed, error));
  // Only launcher.exe is left to list. The map written by the first run also lies in the folder,
  // so the count shows that a map does not list itself.
  EXPECT_EQ(parsed.size(), 1u);
  EXPECT_TRUE(Received().empty());
}

TEST_F(StartupProcessTest, FirstStartBesideTheGameTakesTheLauncherFolder) {
  // An empty file is enough: the launcher goes by its presence, not by what it holds.
  testing_support::WriteText(launcher / "TALO.exe", "");
  ChildProcess first(launcher / "launcher.exe", {});
  const std::string socket = platform::RuntimePath(platform::kMessagePortName);
  ASSERT_TRUE(WaitFor([&] { return ::access(socket.c_str(), F_OK) == 0; }, 30s));
  platform::MessagePortClient client;
  ASSERT_TRUE(client.Connect(socket, "test"));
  ASSERT_TRUE(client.Send(core::WM_EXIT_LAUNCHER, 0, 0));
  // The settings are read only after the process has ended, so no write can still be under way.
  ASSERT_EQ(first.Wait(30s), 0);
  Json::Value settings;
  std::string error;
  ASSERT_TRUE(util::ParseJsonText(ReadText(launcher / "save/EnvConfig.json"), settings, error));
  EXPECT_EQ(settings["gamePath"].asString(), launcher.path());
  EXPECT_TRUE(util::IsFile(launcher / "save/Log.json"));
  EXPECT_TRUE(util::IsFile(platform::FontFolder() + "/LomaN.ttf")) << "built-in fonts installed";
}

}  // namespace
