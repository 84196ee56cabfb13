// Play while the publisher is silent: the gate takes the launcher's requests and answers none.
// An installed game is offered within seconds and starts as the ready state starts it, in the
// launcher and in launcher-cli; a publisher that comes back later finds its update offered only
// once the game has ended, and gets the records queued meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/ActionOffer.h"
#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "e2e/EndToEndFixture.h"
#include "e2e/InProcessLauncher.h"
#include "platform/FileLock.h"
#include "platform/MessagePort.h"
#include "support/ChildProcess.h"
#include "util/FileOps.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::EndToEndTest;
using testing_support::ReadText;
using testing_support::WaitFor;

constexpr std::int64_t kGameCheckPeriodMs = 31 * 60000;

// How long the stand-in game the launcher starts runs.
class GameSeconds {
 public:
  explicit GameSeconds(const char* seconds) { ::setenv("TALO_SECONDS", seconds, 1); }
  ~GameSeconds() { ::unsetenv("TALO_SECONDS"); }
};

bool GameRunning() { return core::LauncherCore::IsGameRunning(); }

core::ActionOffer Offer() { return core::CurrentActionModel().offer; }

class OfflinePlayTest : public EndToEndTest {
 protected:
  void InstallRelease1() {
    PublishGame({{"data/level0", testing_support::PatternBytes(200000, 1)}}, "1_0_0");
    ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  }
  std::string record() const { return gameFolder() + "/talo_record.txt"; }
  // The stand-in game recorded its start with the digest of the installed map.
  bool StartedWithInstalledMap() const {
    const std::string md5 = util::Md5OfFile(gameFolder() + "/version_map.txt").md5;
    return !md5.empty() && ReadText(record()).find("arg=[" + md5 + "]") != std::string::npos;
  }
  // Asks the launcher to play through its message port, as tools on the desktop do.
  static bool SendPlay() {
    platform::MessagePortClient port;
    return port.Connect(platform::RuntimePath(platform::kMessagePortName), "test") &&
           port.Send(core::WM_SHOW_LAUNCHER, 1, 1);
  }
  bool Tracked(const std::string& text) {
    for (const std::string& body : publisher_->TrackedBodies())
      if (body.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(OfflinePlayTest, ASilentPublisherOffersOnlyAnInstalledGame) {
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "installed" : "not installed");
    if (installed) {
      ASSERT_NO_FATAL_FAILURE(InstallRelease1());
    }
    GameSeconds seconds("2");
    publisher_->SetScenario(publisher::GateScenario::kNeverAnswer);
    const auto started = std::chrono::steady_clock::now();
    testing_support::InProcessLauncher launcher(launcherFolder());
    const bool offered =
        WaitFor([] { return Offer() == core::ActionOffer::kOfflinePlay; }, installed ? 20s : 15s);
    if (!installed) {
      EXPECT_FALSE(offered);
      EXPECT_EQ(Offer(), core::ActionOffer::kLauncherBusy) << "the launcher's check still waits";
      continue;
    }
    ASSERT_TRUE(offered);
    std::printf("offline play offered %.1f s after the start\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    EXPECT_EQ(core::CurrentActionModel().page, core::kAssetPageOffline);
    EXPECT_EQ(core::LauncherCore::Instance().Snapshot().currentKind.load(), core::kPrepare);
    ASSERT_TRUE(SendPlay());
    EXPECT_TRUE(WaitFor([this] { return StartedWithInstalledMap(); }, 10s)) << ReadText(record());
    EXPECT_TRUE(launcher.window.Saw(core::WM_HIDE_LAUNCHER, 0));
    EXPECT_TRUE(WaitFor([] { return !GameRunning(); }, 20s));
    // The check went on beside the game and still waits for the gate.
    EXPECT_EQ(core::LauncherCore::Instance().Snapshot().currentKind.load(), core::kPrepare);
    util::DeleteFolderTree(gameFolder());
  }
}

TEST_F(OfflinePlayTest, ConsolePlayStartsTheInstalledGame) {
  ASSERT_NO_FATAL_FAILURE(InstallRelease1());
  GameSeconds seconds("2");
  publisher_->SetScenario(publisher::GateScenario::kNeverAnswer);
  std::string output;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunCli({"--no-wait", "play"}, &output, 60s), 0);
  std::printf("launcher-cli play ran the game %.1f s after its start with the gate silent\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  EXPECT_NE(output.find("Offline: the publisher does not answer"), std::string::npos) << output;
  EXPECT_TRUE(StartedWithInstalledMap()) << ReadText(record());
  EXPECT_TRUE(WaitFor([] { return !GameRunning(); }, 20s));
}

TEST_F(OfflinePlayTest, AnUpdateFoundWhileTheGameRunsIsOfferedAfterIt) {
  ASSERT_NO_FATAL_FAILURE(InstallRelease1());
  GameSeconds seconds("15");
  publisher_->SetScenario(publisher::GateScenario::kNeverAnswer);
  testing_support::InProcessLauncher launcher(launcherFolder());
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_TRUE(WaitFor([] { return Offer() == core::ActionOffer::kOfflinePlay; }, 20s));
  ASSERT_TRUE(SendPlay());
  ASSERT_TRUE(WaitFor([this] { return StartedWithInstalledMap(); }, 10s));
  ASSERT_TRUE(WaitFor(GameRunning, 10s));
  // The game's start is recorded as the step "pre_install".
  EXPECT_FALSE(Tracked("\"pre_install\"")) << "the start's record waits for the publisher";

  // The publisher is back with release 2: the waiting check goes on to the ready state, whose
  // game check finds the update while the game runs.
  PublishGame({{"data/level0", testing_support::PatternBytes(200000, 2)}}, "1_0_1");
  publisher_->SetScenario(publisher::GateScenario::kNormal);
  ASSERT_TRUE(launcher.WaitReady());
  launcher.clock.Advance(kGameCheckPeriodMs);
  ASSERT_TRUE(WaitFor([&core] { return core.HasPendingGameUpdate(); }, 20s));
  launcher.Drain();
  ASSERT_TRUE(GameRunning()) << "the game ended before the check came back";
  EXPECT_EQ(Offer(), core::ActionOffer::kGameRunning);
  EXPECT_TRUE(WaitFor([this] { return Tracked("\"pre_install\""); }, 10s)) << "sent once answered";

  ASSERT_TRUE(WaitFor([] { return !GameRunning(); }, 30s));
  EXPECT_TRUE(WaitFor([] { return Offer() == core::ActionOffer::kUpdate; }, 5s));
}

}  // namespace
