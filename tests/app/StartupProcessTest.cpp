// Start-up, single instance and the replace chain with real launcher.exe processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <optional>
#include <thread>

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
using testing_support::TempFolder;
using testing_support::WaitFor;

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
    ASSERT_TRUE(
        port.Start(platform::RuntimePath(platform::kMessagePortName),
                   [this](platform::ConnectionId, std::uint32_t m, std::int64_t w, std::int64_t l) {
                     std::lock_guard guard(mutex);
                     received.push_back({m, w, l});
                   }));
  }
  std::vector<std::array<std::int64_t, 3>> Received() {
    std::lock_guard guard(mutex);
    return received;
  }
  int Run(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout = 20s) {
    ChildProcess child(launcher / "launcher.exe", arguments);
    return child.Wait(timeout);
  }

  TempFolder user;
  TempFolder launcher;
  std::optional<platform::FileLock> lock;
  platform::MessagePortServer port;
  std::mutex mutex;
  std::vector<std::array<std::int64_t, 3>> received;
};

TEST_F(StartupProcessTest, SecondStartHandsOverToTheFirstInstanceAndEnds) {
  BecomeFirstInstance();
  EXPECT_EQ(Run({}), 0);
  ASSERT_TRUE(WaitFor([&] { return !Received().empty(); }, 5s));
  EXPECT_EQ(Received()[0], (std::array<std::int64_t, 3>{2026, 0, 0}));
  EXPECT_EQ(Run({"set_language", "de"}), 0) << "set_language is a normal start too";
  ASSERT_TRUE(WaitFor([&] { return Received().size() == 2; }, 5s));
}

TEST_F(StartupProcessTest, ToolAndReplaceLinesNeverTouchTheInstance) {
  BecomeFirstInstance();
  EXPECT_EQ(Run({"make_version", "1.2.3"}), 0);
  // Started by hand as launcher.exe, replace mode applies nothing, and keeps the executable.
  EXPECT_EQ(Run({"replace", "", "", ""}), 0);
  EXPECT_TRUE(util::IsFile(launcher / "launcher.exe"));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(Received().empty());
}

TEST_F(StartupProcessTest, NormalRunAnswersTheGameAndEndsCleanly) {
  ChildProcess first(launcher / "launcher.exe", {});
  const std::string socket = platform::RuntimePath(platform::kMessagePortName);
  ASSERT_TRUE(WaitFor(
      [&] {
        return platform::FileLock::IsHeld(platform::RuntimePath(platform::kInstanceLockName)) &&
               ::access(socket.c_str(), F_OK) == 0;
      },
      20s));
  // Without a "cef" folder the launcher runs without the browser.
  EXPECT_FALSE(util::IsFolder(launcher / "cef"));

  EXPECT_EQ(Run({}), 0) << "a second start ends at once";

  platform::MessagePortClient game;
  ASSERT_TRUE(game.Connect(socket, core::kGameWindowClass));
  ASSERT_TRUE(game.Send(core::WM_GAME_WINDOW, 0, 0));
  ASSERT_TRUE(game.Send(core::WM_GAME_ASK_PREDLC, 0, 0));
  std::uint32_t m = 0;
  std::int64_t w = 0, l = 0;
  ASSERT_TRUE(game.Receive(m, w, l, 10s));
  EXPECT_EQ(m, core::WM_PREDLC_STATUS);

  ASSERT_TRUE(game.Send(core::WM_EXIT_LAUNCHER, 0, 0));
  EXPECT_EQ(first.Wait(20s), 0);
  EXPECT_FALSE(platform::FileLock::IsHeld(platform::RuntimePath(platform::kInstanceLockName)));

  ChildProcess second(launcher / "launcher.exe", {});
  ASSERT_TRUE(WaitFor([&] { return ::access(socket.c_str(), F_OK) == 0; }, 20s));
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(20s), 0) << "a termination signal runs the clean-up and ends with 0";
  EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "the port is removed";
}

TEST_F(StartupProcessTest, ReplaceChainInstallsTheNewLauncherAppliesListsAndRestarts) {
  testing_support::ScopedCurrentFolder current(launcher.path());
  util::CreateFolderTree("./update/cef");
  ASSERT_TRUE(util::CopyFileOver(TEST_HELPER_EXE, "./update/launcher.exe"));
  ASSERT_TRUE(util::CopyFileOver(TEST_HELPER_EXE, "./restart-marker", 0755));
  testing_support::WriteText("./update/cef/libcef.so", "cef v2");
  testing_support::WriteText("./update/LomaN.ttf", "loma v2");
  testing_support::WriteText("./update/LomaB.ttf", "loma bold v2");
  util::WriteStringListFile("./update/cef_update.txt", {"cef/libcef.so"});
  util::WriteStringListFile("./update/font_update.txt", {"LomaN.ttf", "LomaB.ttf"});
  const std::string fonts = platform::FontFolder();
  util::CreateFolderTree(fonts + "/LomaB.ttf");  // a font in use: cannot be replaced

  ASSERT_TRUE(platform::StartReplaceHelper("./restart-marker", true));
  ASSERT_TRUE(util::IsFile("./launcher_temp.exe"));
  ASSERT_TRUE(WaitFor([] { return !util::IsFile("./launcher_temp.exe"); }, 30s));
  ASSERT_TRUE(WaitFor([] { return util::IsFile("./record.txt"); }, 10s));

  EXPECT_EQ(ReadText("./launcher.exe"), ReadText(TEST_HELPER_EXE)) << "new launcher in place";
  EXPECT_EQ(::access("./launcher.exe", X_OK), 0);
  EXPECT_EQ(ReadText("./cef/libcef.so"), "cef v2");
  EXPECT_FALSE(util::IsFile("./update/cef_update.txt"));
  EXPECT_EQ(ReadText(fonts + "/LomaN.ttf"), "loma v2");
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
  testing_support::WriteText(launcher / "cef/libcef.so", "");
  testing_support::WriteText(launcher / "LomaB.ttf", "bold");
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
  EXPECT_EQ(keys, (std::vector<std::string>{"LomaB.ttf", "cef/libcef.so", "cef/locales/en.pak",
                                            "launcher.exe"}));
  EXPECT_EQ(parsed.at("cef/locales/en.pak"),
            (core::FileEntry{"900150983cd24fb0d6963f7d28e17f72", 3}));
  EXPECT_EQ(parsed.at("launcher.exe").md5, util::Md5OfFile(LAUNCHER_EXE).md5);
  EXPECT_EQ(parsed.at("launcher.exe").size, util::Md5OfFile(LAUNCHER_EXE).count);
  EXPECT_NE(ReadText(map).find("\n\t\"list\""), std::string::npos) << "tab indentation";

  util::DeleteFolderTree(launcher / "cef");
  util::DeleteFile(launcher / "LomaB.ttf");
  EXPECT_EQ(Run({"make_version", ""}), 0);
  EXPECT_EQ(core::ReadMapVersion(map, "x"), "1.0.0");
  ASSERT_TRUE(core::ParseVersionMap(ReadText(map), parsed, error));
  EXPECT_EQ(parsed.size(), 1u);
  EXPECT_TRUE(Received().empty());
}

TEST_F(StartupProcessTest, FirstStartBesideTheGameTakesTheLauncherFolder) {
  testing_support::WriteText(launcher / "TALO.exe", "");
  ChildProcess first(launcher / "launcher.exe", {});
  const std::string socket = platform::RuntimePath(platform::kMessagePortName);
  ASSERT_TRUE(WaitFor([&] { return ::access(socket.c_str(), F_OK) == 0; }, 30s));
  platform::MessagePortClient client;
  ASSERT_TRUE(client.Connect(socket, "test"));
  ASSERT_TRUE(client.Send(core::WM_EXIT_LAUNCHER, 0, 0));
  ASSERT_EQ(first.Wait(30s), 0);
  Json::Value settings;
  std::string error;
  ASSERT_TRUE(util::ParseJsonText(ReadText(launcher / "save/EnvConfig.json"), settings, error));
  EXPECT_EQ(settings["gamePath"].asString(), launcher.path());
  EXPECT_TRUE(util::IsFile(launcher / "save/Log.json"));
  EXPECT_TRUE(util::IsFile(platform::FontFolder() + "/LomaN.ttf")) << "built-in fonts installed";
}

}  // namespace
