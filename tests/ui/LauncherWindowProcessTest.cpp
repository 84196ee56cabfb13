// launcher.exe as a player starts it: without a display it names launcher-cli and exits 3;
// on a real X display (Xvfb with openbox, skipped when they are missing) it shows its window,
// ends cleanly on SIGTERM, and real mouse clicks (xdotool) take it through the first close.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "core/Messages.h"
#include "kit/KitTestSupport.h"
#include "platform/FileLock.h"
#include "publisher/Publisher.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "ui/MainForm.h"
#include "ui/OptionsBox.h"
#include "ui/UiModule.h"
#include "ui/UiTestSupport.h"
#include "ui/XDisplayFixture.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using ui_test::HasProgram;
using ui_test::LauncherFolder;
using ui_test::Output;
using ui_test::ScopedEnv;
using ui_test::XDisplayTest;

TEST(LauncherWithoutDisplayTest, NamesTheConsoleFrontEndAndExitsThree) {
  for (const char* display : {static_cast<const char*>(nullptr), ":97"}) {
    LauncherFolder folder;
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv x("DISPLAY", display);
    const std::string log = folder.root / "out.txt";
    ChildProcess launcher(folder.exe(), {}, folder.root / "launcher", log);
    EXPECT_EQ(launcher.Wait(30s), 3) << (display ? display : "no DISPLAY");
    EXPECT_NE(testing_support::ReadText(log).find("launcher-cli"), std::string::npos)
        << testing_support::ReadText(log);
  }
}

// Settings of a launcher that was started before: the close button hides, as chosen then.
void WriteStoredCloseToHide(const LauncherFolder& folder) {
  util::CreateFolderTree(folder.root / "launcher/save");
  testing_support::WriteText(
      folder.root / "launcher/save/EnvConfig.json",
      R"({"automaticStart" : false, "closeToHide" : true, "downloadLimit" : false,
                                 "downloadSpeed" : 4096, "gamePath" : ")" +
          (folder.root / "game") +
          R"(", "languageType" : 0, "predlcLimit" : false, "predlcSpeed" : 4096})");
}

// Where the main window's close button is drawn, relative to its client area, from the same
// skin laid out off screen.
QPoint MainCloseButton() {
  ui_test::LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  main.LayoutNow();
  return main.FindControl("btn_close")->rect().center() - main.ClientRect().topLeft();
}

TEST_F(XDisplayTest, TerminationSignalEndsTheLauncherCleanly) {
  ASSERT_FALSE(Start().empty()) << testing_support::ReadText(folder_.root / "out.txt");
  launcher_->Signal(SIGTERM);
  EXPECT_EQ(launcher_->Wait(20s), 0);
}

TEST_F(XDisplayTest, FirstCloseByMouseAsksAndExits) {
  // Where the controls are, from the same skin laid out off screen (logical pixels, relative
  // to the client area; a plain X server has no compositor, so there is no shadow margin).
  QPoint close, exitOption, confirm;
  {
    ui_test::LauncherScope scope("zh_TW");
    ui::MainForm& main = scope.OpenMain();
    main.LayoutNow();
    close = main.FindControl("btn_close")->rect().center() - main.ClientRect().topLeft();
    ui::OptionsRequest question{"STRING_SHUT_OPTION_NOTICE",
                                "shutdown_options",
                                {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                                0,
                                "STRING_CONFIRM"};
    ui::OptionsBox* box = ui::OpenDialog(new ui::OptionsBox(question), &main, nullptr);
    ASSERT_TRUE(box);
    box->LayoutNow();
    exitOption = box->FindControl("1")->rect().center() - box->ClientRect().topLeft();
    confirm = box->FindControl("btn_ok")->rect().center() - box->ClientRect().topLeft();
  }
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << testing_support::ReadText(folder_.root / "out.txt");
  ASSERT_TRUE(WaitPlaced(window));
  const QPoint origin = Origin(window);
  ClickAt(origin + close);
  std::string question;
  ASSERT_TRUE(testing_support::WaitFor(
      [&] { return !(question = FindShownWindow(ui::kOptionsBoxClass)).empty(); }, 10s))
      << "the close question did not open";
  ASSERT_TRUE(WaitPlaced(question));
  // The question lies over the main window, on the same origin.
  ClickAt(origin + exitOption);
  ClickAt(origin + confirm);
  EXPECT_EQ(launcher_->Wait(20s), 0) << testing_support::ReadText(folder_.root / "out.txt");
  const std::string settings =
      testing_support::ReadText(folder_.root / "launcher/save/EnvConfig.json");
  const auto key = settings.find("\"closeToHide\"");
  ASSERT_NE(key, std::string::npos) << settings;
  EXPECT_EQ(settings.substr(key, settings.find_first_of(",}", key) - key).find("false") !=
                std::string::npos,
            true)
      << settings;
}

class TrayDisplayTest : public XDisplayTest {
 protected:
  TrayDisplayTest() { withTray_ = true; }
};

TEST_F(TrayDisplayTest, HiddenToARealTrayAndBackByDoubleClick) {
  WriteStoredCloseToHide(folder_);
  const QPoint close = MainCloseButton();
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << testing_support::ReadText(folder_.root / "out.txt");
  ASSERT_TRUE(WaitPlaced(window));
  ClickAt(Origin(window) + close);
  const auto visible = [&window] {
    return Output("xdotool search --onlyvisible --classname launcher.exe 2>/dev/null")
               .find(window) != std::string::npos;
  };
  ASSERT_TRUE(testing_support::WaitFor([&] { return !visible(); }, 10s)) << "hidden to the tray";
  // The launcher's icon is the tray's only one, so it sits in the screen's bottom-right corner
  // where the tray is docked (32 pixels high).
  int width = 0, height = 0;
  std::sscanf(Output("xdotool getdisplaygeometry").c_str(), "%d %d", &width, &height);
  const QPoint icon(width - 16, height - 16);
  Output("xdotool mousemove " + std::to_string(icon.x()) + " " + std::to_string(icon.y()) +
         " sleep 0.3 click --repeat 2 --delay 80 1");
  EXPECT_TRUE(testing_support::WaitFor(visible, 10s)) << "shown again";
  launcher_->Signal(SIGTERM);
  EXPECT_EQ(launcher_->Wait(20s), 0);
}

// Without a notification area the close the player chose as "hide" minimises the window, and
// a close of the window brought back from there ends the launcher: it never runs on with no
// way out.
TEST_F(XDisplayTest, WithoutATrayTheCloseMinimisesThenExits) {
  WriteStoredCloseToHide(folder_);
  const QPoint close = MainCloseButton();
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  ASSERT_TRUE(WaitPlaced(window));
  const QPoint origin = Origin(window);
  ClickAt(origin + close);
  const auto visible = [&window] {
    return Output("xdotool search --onlyvisible --classname launcher.exe 2>/dev/null")
               .find(window) != std::string::npos;
  };
  ASSERT_TRUE(testing_support::WaitFor([&] { return !visible(); }, 10s)) << "minimised";
  Output("xdotool windowactivate " + window + " 2>/dev/null");  // back from the task bar
  ASSERT_TRUE(testing_support::WaitFor(visible, 10s)) << "restored";
  ASSERT_TRUE(WaitPlaced(window));
  ClickAt(Origin(window) + close);
  EXPECT_EQ(launcher_->Wait(20s), 0) << LauncherOutput();
}

// Writes `content` (key -> bytes) with the stand-in game as "TALO.exe" into `folder` with its
// map for `version`.
void WriteRelease(const std::string& folder, const std::map<std::string, std::string>& content,
                  const std::string& version) {
  util::CreateFolderTree(folder);
  ASSERT_TRUE(util::CopyFileOver(STAND_IN_GAME_EXE, folder + "/TALO.exe", 0755));
  for (const auto& [key, bytes] : content) testing_support::WriteText(folder + "/" + key, bytes);
  ChildProcess maker(MAKE_RELEASE_EXE, {folder, version}, "", folder + ".log");
  ASSERT_EQ(maker.Wait(60s), 0) << testing_support::ReadText(folder + ".log");
  util::DeleteFile(folder + ".log");
}

// With the publisher silent from the start, the action button offers the installed game
// within seconds, and a real click starts it with the digest of the installed map.
TEST_F(XDisplayTest, ASilentPublisherLeavesTheInstalledGameToPlay) {
  QPoint action;
  {
    ui_test::LauncherScope scope;
    ui::MainForm& main = scope.OpenMain();
    main.LayoutNow();
    action = main.FindControl("btn_game")->rect().center() - main.ClientRect().topLeft();
  }
  folder_.Isolate();
  std::unique_ptr<publisher::Publisher> publisher = StartPublisher();
  ASSERT_TRUE(publisher);
  publisher->SetScenario(publisher::GateScenario::kNeverAnswer);
  Json::Value settings(Json::objectValue);
  settings["GateURLs"].append(publisher->ownBase() + "gate/");
  settings["TrackURL"] = publisher->ownBase() + "track/json_track";
  WriteStoredCloseToHide(folder_);
  testing_support::WriteText(folder_.root / "launcher/save/setting.json",
                             util::WriteJsonText(settings));
  const std::string game = folder_.root / "game";
  ASSERT_NO_FATAL_FAILURE(WriteRelease(game, {{"level0", "release 1"}}, "1_0_0"));
  ScopedEnv shortGame("TALO_SECONDS", "2");
  const auto started = std::chrono::steady_clock::now();
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  const QPoint origin = Origin(window);
  const std::string record = game + "/talo_record.txt";
  // The button takes no click while the launcher's check waits, until the offer comes.
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        ClickAt(origin + action);
        return util::IsFile(record);
      },
      25s))
      << LauncherOutput();
  std::printf("the window's click started the game %.1f s after the launcher's start\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  EXPECT_TRUE(testing_support::WaitFor(
      [&] {
        return testing_support::ReadText(record).find(
                   "arg=[" + util::Md5OfFile(game + "/version_map.txt").md5 + "]") !=
               std::string::npos;
      },
      5s))
      << testing_support::ReadText(record);
  EXPECT_TRUE(publisher->GateQueries().size() >= 1u);
  EXPECT_TRUE(testing_support::WaitFor(
      [] { return !platform::FileLock::IsHeld(platform::RuntimePath(platform::kGameLockName)); },
      20s));
  launcher_->Signal(SIGTERM);
  EXPECT_EQ(launcher_->Wait(20s), 0);
}

// The pre-download panel opens its details while the pointer rests anywhere on it, over its
// title, figure or bar alike, and closes them when the pointer leaves: real pointer moves over
// a real pre-download, which the player continues from the offer.
TEST_F(XDisplayTest, PreDownloadDetailsFollowThePointer) {
  WriteStoredCloseToHide(folder_);
  QPoint start, title, figure, away;
  QRect startButton;
  {
    ui_test::LauncherScope scope;
    ui::MainForm& main = scope.OpenMain();
    const QPoint client = main.ClientRect().topLeft();
    main.HandleMessage(core::WM_PREDLC_PAGE, core::kPreDlcPageBefore, 0);
    main.LayoutNow();
    kit::Control* offer = main.predlcPanel()->ItemAt(core::kPreDlcPageBefore);
    ASSERT_TRUE(offer);
    startButton = offer->FindByName("btn_download_ctrl")->rect().translated(-client);
    start = startButton.center();
    main.HandleMessage(core::WM_PREDLC_PAGE, core::kPreDlcPageDownload,
                       core::kPreDlcPageDownloading);
    main.LayoutNow();
    kit::Control* page = main.predlcPanel()->ItemAt(core::kPreDlcPageDownload);
    ASSERT_TRUE(page);
    title = page->FindByName("text_title")->rect().center() - client;
    figure = page->FindByName("text_info")->rect().center() - client;
    away = main.FindControl("btn_game")->rect().center() - client;
  }
  folder_.Isolate();
  // The game is installed; the publisher offers its next version for pre-download, and serves
  // it slowly enough that the download goes on while the pointer moves.
  std::unique_ptr<publisher::Publisher> publisher = StartPublisher();
  ASSERT_TRUE(publisher);
  Json::Value settings(Json::objectValue);
  settings["GateURLs"].append(publisher->ownBase() + "gate/");
  settings["TrackURL"] = publisher->ownBase() + "track/json_track";
  testing_support::WriteText(folder_.root / "launcher/save/setting.json",
                             util::WriteJsonText(settings));
  const std::string files = folder_.root / "pub/files";
  util::DeleteFolderTree(files + "/game");
  for (const std::string& folder : {files + "/game", folder_.root / "game"})
    ASSERT_NO_FATAL_FAILURE(WriteRelease(folder, {{"level0", "release 1"}}, "1_0_0"));
  ASSERT_NO_FATAL_FAILURE(
      WriteRelease(files + "/predownload", {{"level0", ui_test::Bytes(4 << 20, 2)}}, "1_0_1"));
  publisher->SetFaults("predownload/level0", {.bytesPerSecond = 100000});
  // A pre-download begun before: the offer continues it without asking again.
  const std::string begun = folder_.root / "launcher/update/predownload/1_0_1";
  util::CreateFolderTree(begun);
  testing_support::WriteText(begun + "/tmp_predownload_version_map.txt",
                             testing_support::ReadText(files + "/predownload/version_map.txt"));
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  ASSERT_TRUE(testing_support::WaitFor(
      [&] { return publisher->Stats()["predownload/version_map.txt"].requests > 0; }, 30s))
      << "the pre-download was never looked for" << LauncherOutput();
  const QPoint origin = Origin(window);
  const auto moveTo = [&origin](QPoint at, const char* then = "") {
    Output("xdotool mousemove " + std::to_string(origin.x() + at.x()) + " " +
           std::to_string(origin.y() + at.y()) + then);
  };
  // The offer stands once its button answers the pointer with its hover look.
  const auto offerShown = [&] {
    moveTo(away, " sleep 0.2");
    const QImage plain = Grab(window).copy(startButton);
    moveTo(start, " sleep 0.2");
    const QImage hovered = Grab(window).copy(startButton);
    return !plain.isNull() && !hovered.isNull() && plain != hovered;
  };
  ASSERT_TRUE(testing_support::WaitFor(offerShown, 20s))
      << "the offer was never shown" << LauncherOutput();
  ClickAt(origin + start);
  ASSERT_TRUE(testing_support::WaitFor(
      [&] { return publisher->Stats()["predownload/level0"].requests > 0; }, 20s))
      << "the pre-download did not start" << LauncherOutput();
  // The details are the launcher's only other window shown (a tooltip-like window, which the
  // X server knows without a role).
  const auto popupShown = [&window] {
    const std::string shown =
        Output("xdotool search --onlyvisible --classname launcher.exe 2>/dev/null");
    return shown.size() > window.size() + 1;
  };
  for (const QPoint at : {title, figure}) {
    // The pointer moves on the spot until the details open: the download page may still be
    // on its way when it first comes.
    int nudge = 0;
    EXPECT_TRUE(testing_support::WaitFor(
        [&] {
          moveTo(at + QPoint(++nudge % 2, 0));
          return popupShown();
        },
        5s))
        << "opens over " << at.x();
    moveTo(away);
    EXPECT_TRUE(testing_support::WaitFor([&] { return !popupShown(); }, 5s)) << "closes";
  }
  launcher_->Signal(SIGTERM);
  EXPECT_EQ(launcher_->Wait(20s), 0);
}

}  // namespace
