// A player's first install through the launcher's window on a real X display (Xvfb with
// openbox), driven by real mouse clicks and typing where the player clicks and types: the
// install-location dialog, a folder typed into its folder browser, the install against the
// test publisher, the game started with the action button; then an update that a server
// fault breaks, retried from the error's message box once the server is well again. Where a
// control sits comes from the same skin laid out off screen; what state the window is in
// comes from its picture on the screen compared with the same window drawn off screen in
// each state.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QRect>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "platform/FileLock.h"
#include "platform/MessagePort.h"
#include "platform/UserFolders.h"
#include "publisher/Publisher.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "ui/MsgBox.h"
#include "ui/SetupPathForm.h"
#include "ui/UiModule.h"
#include "ui/UiTestSupport.h"
#include "ui/XDisplayFixture.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"
#include "util/PathText.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadText;
using testing_support::WaitFor;
using testing_support::WriteText;
using ui_test::Bytes;
using ui_test::Difference;

// What the action button and the install-location page show.
enum class Look {
  kBusy,            // the button disabled: the launcher's check, a download
  kReadyToInstall,  // "get game" enabled, the install-location page
  kReadyToPlay,     // "start game" enabled, the empty page
};

const char* NameOf(Look look) {
  switch (look) {
    case Look::kBusy:
      return "busy";
    case Look::kReadyToInstall:
      return "ready to install";
    case Look::kReadyToPlay:
      return "ready to play";
  }
  return "?";
}

class WindowInstallTest : public ui_test::XDisplayTest {
 protected:
  void SetUp() override {
    XDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!ui_test::HasProgram("import"))
      GTEST_SKIP() << "ImageMagick's import missing (scripts/install-deps installs it)";
    publisher_ = StartPublisher();
    ASSERT_TRUE(publisher_);
    const std::string files = folder_.root / "pub/files";
    // A fresh launcher folder: only the service settings that name the publisher.
    Json::Value settings(Json::objectValue);
    settings["GateURLs"].append(publisher_->ownBase() + "gate/");
    settings["TrackURL"] = publisher_->ownBase() + "track/json_track";
    util::CreateFolderTree(folder_.root / "launcher/save");
    WriteText(folder_.root / "launcher/save/setting.json", util::WriteJsonText(settings));
  }
  void TearDown() override {
    XDisplayTest::TearDown();
    publisher_.reset();
  }

  // The folder the player types into the folder browser, and the game's folder inside it.
  std::string chosenFolder() const { return folder_.root / "games"; }
  std::string gameFolder() const { return chosenFolder() + "/Vantora Game"; }
  std::string record() const { return gameFolder() + "/talo_record.txt"; }

  // Publishes `content` (key -> bytes) with the stand-in game as "TALO.exe" as the game's
  // release `version`.
  void Publish(const std::map<std::string, std::string>& content, const std::string& version) {
    const std::string game = folder_.root / "pub/files/game";
    util::DeleteFolderTree(game);
    util::CreateFolderTree(game);
    ASSERT_TRUE(util::CopyFileOver(STAND_IN_GAME_EXE, game + "/TALO.exe", 0755));
    release_ = {{"TALO.exe", util::Md5OfFile(STAND_IN_GAME_EXE).md5}};
    for (const auto& [key, bytes] : content) {
      const std::string path = util::JoinPath(game, key);
      util::CreateFolderTree(util::SplitAtLastSeparator(path).folder);
      WriteText(path, bytes);
      release_[key] = util::Md5OfFile(path).md5;
    }
    ChildProcess maker(MAKE_RELEASE_EXE, {game, version}, "", folder_.root / "make-release.log");
    ASSERT_EQ(maker.Wait(60s), 0) << ReadText(folder_.root / "make-release.log");
    releaseMap_ = ReadText(game + "/version_map.txt");
  }

  // Every file of the published release is in the game folder with its digest, and so is
  // the release's map.
  bool GameMatchesRelease() const {
    for (const auto& [key, md5] : release_) {
      if (util::Md5OfFile(util::JoinPath(gameFolder(), key)).md5 != md5) return false;
    }
    return ReadText(gameFolder() + "/version_map.txt") == releaseMap_;
  }

  // The stand-in game recorded that it was started with the digest of the installed map.
  bool GameStartedWithInstalledMap() const {
    const std::string md5 = util::Md5OfFile(gameFolder() + "/version_map.txt").md5;
    return !md5.empty() && ReadText(record()).find("arg=[" + md5 + "]") != std::string::npos;
  }

  static bool GameRunning() {
    return !platform::FileLock::TryAcquire(platform::RuntimePath(platform::kGameLockName));
  }

  // The window drawn off screen in each look, and where the controls the test clicks are, in
  // logical pixels from each window's top-left corner (a plain X server has no compositor,
  // so the windows have no shadow margin there). The launcher starts in the build's language.
  void LearnWindows() {
    {
      ui_test::LauncherScope scope("zh_TW");
      ui::MainForm& main = scope.OpenMain();
      core::LauncherCore& core = core::LauncherCore::Instance();
      const QPoint corner = main.ClientRect().topLeft();
      const auto draw = [&main, corner] {
        main.LayoutNow();
        return main.RenderToImage(1).copy(QRect(corner, main.ClientRect().size()));
      };
      const auto show = [&](Look look, int kind, int mode, bool installed) {
        scope.InstallGame(installed);
        core.Publish().currentKind = kind;
        core.Publish().currentMode = mode;
        scope.Notify(core::WM_STATE_CHANGED);
        looks_[look] = draw();
      };
      show(Look::kBusy, core::kDownloadFiles, core::kGameMode, false);
      show(Look::kReadyToPlay, core::kEnterGame, core::kGameMode, true);
      show(Look::kReadyToInstall, core::kEnterGame, core::kGameMode, false);
      actionRect_ = main.FindControl("btn_game")->rect().translated(-corner);
      setPathRect_ = main.FindControl("btn_set_path")->rect().translated(-corner);

      ui::SetupPathForm* setup = ui::OpenDialog(new ui::SetupPathForm, &main, nullptr);
      ASSERT_TRUE(setup);
      setup->LayoutNow();
      setupOk_ = setup->FindControl("btn_ok")->rect().center() - setup->ClientRect().topLeft();
      setupChange_ =
          setup->FindControl("btn_change")->rect().center() - setup->ClientRect().topLeft();
      setup->Close(0);
      scope.Settle();
      // The error state's question, as the pipeline asks it.
      core::MessageBoxRequest request;
      request.title = "STRING_ERROR_NOTICE";
      request.text = "Request Failed:";
      request.cancelButton = "STRING_CANCEL";
      request.confirmButton = "STRING_ERROR_RETRY";
      request.owner = &main;
      ui::MsgBox* box = ui::MsgBox::Show(std::move(request));
      ASSERT_TRUE(box);
      box->LayoutNow();
      retry_ = box->FindControl("btn_yes")->rect().center() - box->ClientRect().topLeft();
    }
    // The scope isolated the user's folders of its own; the launcher gets the test's.
    folder_.Isolate();
  }

  // The look nearest to the window's picture, judged on the action button and the install
  // location's button; none when the picture is nearer to no look than to half the distance
  // between that look and its nearest other (a window not painted yet, or covered).
  std::optional<Look> LookOf(const QImage& shot, std::string* why = nullptr) const {
    const auto distance = [this](const QImage& a, const QImage& b) {
      return Difference(a, b, actionRect_) + Difference(a, b, setPathRect_);
    };
    std::optional<Look> best;
    double bestDistance = std::numeric_limits<double>::max();
    for (const auto& [look, picture] : looks_) {
      const double d = shot.isNull() ? 255 : distance(shot, picture);
      if (why) *why += std::string(NameOf(look)) + "=" + std::to_string(d) + " ";
      if (d < bestDistance) {
        bestDistance = d;
        best = look;
      }
    }
    double apart = std::numeric_limits<double>::max();
    for (const auto& [look, picture] : looks_) {
      if (look != *best) apart = std::min(apart, distance(looks_.at(*best), picture));
    }
    return bestDistance < apart / 2 ? best : std::nullopt;
  }

  // Waits until the window shows `look`; the distances last seen in `why`.
  bool WaitForLook(const std::string& window, Look look, std::chrono::seconds timeout,
                   std::string& why) {
    MoveMouseAway();
    return WaitFor(
        [&] {
          why.clear();
          const QImage shot = Grab(window);
          if (shot.isNull()) why = "no picture of the window (hidden or minimised?) ";
          const bool shown = LookOf(shot, &why) == look;
          if (!shown) {
            // The picture that did not match, for the failure message's reader.
            if (const char* folder = std::getenv("UI_SNAPSHOT_DIR"))
              shot.save(QString::fromStdString(std::string(folder) + "/window-install-last.png"));
          }
          return shown;
        },
        timeout);
  }

  std::unique_ptr<publisher::Publisher> publisher_;
  std::map<std::string, std::string> release_;  // key -> MD5 of the published release
  std::string releaseMap_;
  std::map<Look, QImage> looks_;
  QRect actionRect_, setPathRect_;
  QPoint setupOk_, setupChange_, retry_;
};

TEST_F(WindowInstallTest, FirstInstallPlayAndAFailedUpdateRetriedByMouse) {
  const auto began = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(LearnWindows());
  ASSERT_NO_FATAL_FAILURE(Publish({{"TALO_Data/level0", Bytes(600000, 1)},
                                   {"TALO_Data/level1", Bytes(150000, 2)},
                                   {"readme.txt", "release 1\n"}},
                                  "1_0_0"));
  // Qt's own folder browser, whatever desktop the test runs under.
  ui_test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
  ui_test::ScopedEnv theme("QT_QPA_PLATFORMTHEME", nullptr);
  // The game the launcher starts inherits this: the stand-in ends after 2 seconds.
  ui_test::ScopedEnv shortGame("TALO_SECONDS", "2");
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  const QPoint origin = Origin(window);
  std::string why;
  ASSERT_TRUE(WaitForLook(window, Look::kReadyToInstall, 40s, why)) << why << LauncherOutput();

  // The install location: the dialog's folder browser, where the player types a folder.
  ClickAt(origin + setPathRect_.center());
  std::string dialog;
  ASSERT_TRUE(
      WaitFor([&] { return !(dialog = FindShownWindow(ui::kSetupPathFormClass)).empty(); }, 10s))
      << LauncherOutput();
  util::CreateFolderTree(chosenFolder());
  const std::string shown =
      ui_test::Output("xdotool search --onlyvisible --classname launcher.exe");
  ClickAt(Origin(dialog) + setupChange_);
  std::string browser;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string ids =
            ui_test::Output("xdotool search --onlyvisible --classname launcher.exe");
        for (std::size_t start = 0, end; start < ids.size(); start = end + 1) {
          end = ids.find('\n', start);
          const std::string id = ids.substr(start, end - start);
          if (!id.empty() && shown.find(id) == std::string::npos) browser = id;
          if (end == std::string::npos) break;
        }
        return !browser.empty();
      },
      10s))
      << "no folder browser";
  // The trailing separator names the folder itself, so no completion list opens over it.
  ui_test::Output("xdotool sleep 0.5 type --delay 20 '" + chosenFolder() + "/'");
  ui_test::Output("xdotool sleep 0.3 key Return");
  // The choice is the player's setting at once: the game folder inside the chosen one.
  ASSERT_TRUE(WaitFor(
      [this] {
        return ReadText(folder_.root / "launcher/save/EnvConfig.json").find(gameFolder()) !=
               std::string::npos;
      },
      10s))
      << ReadText(folder_.root / "launcher/save/EnvConfig.json");
  ClickAt(Origin(dialog) + setupOk_);
  ASSERT_TRUE(WaitFor([this] { return GameMatchesRelease(); }, 30s)) << LauncherOutput();
  ASSERT_TRUE(WaitForLook(window, Look::kReadyToPlay, 20s, why))
      << why << (util::IsFile(record()) ? "; the install started the game" : "")
      << LauncherOutput();
  EXPECT_FALSE(util::IsFile(record())) << "the install alone starts no game";

  // Play: the stand-in game starts with the digest of the installed map.
  ClickAt(origin + actionRect_.center());
  ASSERT_TRUE(WaitFor([this] { return GameStartedWithInstalledMap(); }, 20s))
      << ReadText(record()) << LauncherOutput();
  ASSERT_TRUE(WaitFor([] { return !GameRunning(); }, 20s)) << "the stand-in game did not end";

  // A newer release whose new file the server refuses: the update ends in the error state.
  ASSERT_NO_FATAL_FAILURE(Publish({{"TALO_Data/level0", Bytes(600000, 1)},
                                   {"TALO_Data/level1", Bytes(150000, 3)},
                                   {"TALO_Data/level2", Bytes(200000, 4)},
                                   {"readme.txt", "release 2\n"}},
                                  "1_0_1"));
  publisher_->SetFaults("game/TALO_Data/level2", {.failFirst = 1000000, .failStatus = 500});
  platform::MessagePortClient port;
  ASSERT_TRUE(port.Connect(platform::RuntimePath(platform::kMessagePortName), "test"));
  // Shows the window and runs the game pipeline, as another program on the desktop may ask.
  ASSERT_TRUE(port.Send(core::WM_SHOW_LAUNCHER, 1, 0));
  std::string box;
  ASSERT_TRUE(WaitFor([&] { return !(box = FindShownWindow(ui::kMsgBoxClass)).empty(); }, 30s))
      << LauncherOutput();
  EXPECT_GE(publisher_->Stats()["game/TALO_Data/level2"].requests, 1);
  EXPECT_FALSE(GameMatchesRelease());

  // The server is well again; Retry in the message box updates and plays.
  publisher_->ClearFaults();
  util::DeleteFile(record());
  ClickAt(Origin(box) + retry_);
  EXPECT_TRUE(WaitFor([this] { return GameMatchesRelease(); }, 30s)) << LauncherOutput();
  EXPECT_TRUE(WaitFor([this] { return GameStartedWithInstalledMap(); }, 20s))
      << ReadText(record()) << LauncherOutput();
  EXPECT_TRUE(FindShownWindow(ui::kMsgBoxClass).empty());
  EXPECT_TRUE(WaitFor([] { return !GameRunning(); }, 20s)) << "the stand-in game did not end";

  launcher_->Signal(SIGTERM);
  EXPECT_EQ(launcher_->Wait(20s), 0) << LauncherOutput();
  std::printf("first install, play and retried update through the window: %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}

}  // namespace
