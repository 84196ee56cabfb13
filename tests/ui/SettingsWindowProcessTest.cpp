// The settings window of the real launcher on a real X display (Xvfb with openbox), with real
// pointer events: the gear opens it, a click on each tab brings its section to the top, the
// wheel over the sections marks the tab of the one in view, and a lower download limit
// confirmed there slows the download running at that moment (HTTP/2 through nginx in front of
// the test publisher). Where the controls are and how each section looks comes from the same
// skin laid out off screen; the rate is what the launcher wrote to disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QImage>
#include <QRect>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Messages.h"
#include "kit/ListBox.h"
#include "platform/FileLock.h"
#include "platform/MessagePort.h"
#include "platform/UserFolders.h"
#include "publisher/Publisher.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "support/TempFolder.h"
#include "ui/SettingForm.h"
#include "ui/UiModule.h"
#include "ui/UiTestSupport.h"
#include "ui/XDisplayFixture.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::WaitFor;
using testing_support::WriteText;
using ui_test::Bytes;
using ui_test::Difference;
using Clock = std::chrono::steady_clock;

constexpr int kStartLimit = 2048;  // KB/s, stored before the launcher starts
constexpr int kNewLimit = 200;     // KB/s, typed into the settings window

// Which of `looks` the picture is nearest to inside `region`; -1 without a picture.
int Nearest(const QImage& shot, const std::vector<QImage>& looks, const QRect& region,
            std::string* why = nullptr) {
  if (shot.isNull()) return -1;
  int best = -1;
  double bestDistance = std::numeric_limits<double>::max();
  for (int i = 0; i < static_cast<int>(looks.size()); ++i) {
    const double d = Difference(shot, looks[i], region);
    if (why) *why += std::to_string(i) + "=" + std::to_string(d) + " ";
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

class SettingsWindowTest : public ui_test::XDisplayTest {
 protected:
  void SetUp() override {
    XDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!ui_test::HasProgram("import"))
      GTEST_SKIP() << "ImageMagick's import missing (scripts/install-deps installs it)";
    publisher_ = StartPublisher();
    ASSERT_TRUE(publisher_);
    nginx_ = std::make_unique<testing_support::NginxServer>(publisher_->port());
    if (!nginx_->ok()) GTEST_SKIP() << "nginx missing (scripts/install-deps installs it)";
    publisher_->SetPublicBase(nginx_->origin());
    const std::string files = folder_.root / "pub/files";
    // One large file, published as the game's release.
    const std::string game = files + "/game";
    ASSERT_TRUE(util::CopyFileOver(STAND_IN_GAME_EXE, game + "/TALO.exe", 0755));
    util::CreateFolderTree(game + "/TALO_Data");
    WriteText(game + "/TALO_Data/level0", Bytes(64u << 20, 7));
    ChildProcess maker(MAKE_RELEASE_EXE, {game, "1_0_0"}, "", folder_.root / "make-release.log");
    ASSERT_EQ(maker.Wait(120s), 0);
    // The player's settings: the game goes to an empty folder, the game's downloads limited.
    Json::Value settings(Json::objectValue);
    settings["GateURLs"].append(nginx_->origin() + "gate/");
    settings["TrackURL"] = nginx_->origin() + "track/json_track";
    settings["CaFile"] = nginx_->caFile();
    util::CreateFolderTree(folder_.root / "launcher/save");
    WriteText(folder_.root / "launcher/save/setting.json", util::WriteJsonText(settings));
    Json::Value user(Json::objectValue);
    user["gamePath"] = std::string(folder_.root / "game");
    user["closeToHide"] = true;
    user["downloadLimit"] = true;
    user["downloadSpeed"] = kStartLimit;
    user["languageType"] = 0;
    WriteText(folder_.root / "launcher/save/EnvConfig.json", util::WriteJsonText(user));
    util::CreateFolderTree(folder_.root / "game");
  }
  void TearDown() override {
    XDisplayTest::TearDown();
    nginx_.reset();
    publisher_.reset();
  }

  // The windows laid out off screen in the launcher's language: where the gear, the tabs, the
  // game's limit box and confirm are, and how the tab list and the sections look with each
  // section at the top.
  void LearnWindows() {
    {
      ui_test::LauncherScope scope("zh_TW");
      ui::MainForm& main = scope.OpenMain();
      main.LayoutNow();
      gear_ = main.FindControl("btn_settings")->rect().center() - main.ClientRect().topLeft();
      ui::SettingForm* form = main.OpenSettings();
      ASSERT_TRUE(form);
      form->LayoutNow();
      const QPoint corner = form->ClientRect().topLeft();
      for (int i = 0; i < ui::SettingForm::kTabCount; ++i)
        tabs_.push_back(form->tabList()->ItemAt(i)->rect().center() - corner);
      tabList_ = form->tabList()->rect().translated(-corner);
      pageList_ = form->pageList()->rect().translated(-corner);
      limitBox_ = form->FindControl("text_speed")->rect().center() - corner;
      confirm_ = form->FindControl("btn_confirm")->rect().center() - corner;
      for (int i = 0; i < ui::SettingForm::kTabCount; ++i) {
        form->SelectTab(i, false);
        form->pageList()->SetScrollPos(form->pageList()->ItemOffset(i), false);
        form->LayoutNow();
        looks_.push_back(form->RenderToImage(1).copy(QRect(corner, form->ClientRect().size())));
      }
    }
    folder_.Isolate();
  }

  // What the launcher has written of the game so far: the blocks of every file below the
  // game and launcher folders (the downloader writes segments into place, so a file's blocks
  // are the bytes that arrived; the server's count runs ahead by what the HTTP/2 windows and
  // socket buffers hold).
  std::int64_t Written() const {
    std::int64_t total = 0;
    for (const std::string& folder : {folder_.root / "game", folder_.root / "launcher"}) {
      std::error_code error;
      for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
           !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
          total += static_cast<std::int64_t>(info.st_blocks) * 512;
      }
    }
    return total;
  }

  // Bytes per second written during `span`.
  double RateOver(std::chrono::milliseconds span) {
    const std::int64_t before = Written();
    std::this_thread::sleep_for(span);
    return double(Written() - before) * 1000.0 / double(span.count());
  }

  // The section (or, for the tab list, the marked tab) the settings window shows.
  int Shown(const std::string& window, const QRect& region, std::string& why) {
    why.clear();
    return Nearest(Grab(window), looks_, region, &why);
  }

  std::unique_ptr<publisher::Publisher> publisher_;
  std::unique_ptr<testing_support::NginxServer> nginx_;
  QPoint gear_, limitBox_, confirm_;
  std::vector<QPoint> tabs_;
  QRect tabList_, pageList_;
  std::vector<QImage> looks_;
};

TEST_F(SettingsWindowTest, TabsScrollAndALowerLimitSlowsTheRunningDownload) {
  ASSERT_NO_FATAL_FAILURE(LearnWindows());
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  // The game's pipeline, as a second start of the launcher asks for it once it rests.
  platform::MessagePortClient port;
  ASSERT_TRUE(port.Connect(platform::RuntimePath(platform::kMessagePortName), "test"));
  // The launcher folder already holds the launcher itself: only what comes after counts. The
  // start is asked again until bytes flow, since it is dropped while the launcher's own check
  // runs.
  const std::int64_t atStart = Written();
  ASSERT_TRUE(WaitFor(
      [&] {
        port.Send(core::WM_SHOW_LAUNCHER, 1, 0);
        return WaitFor([&] { return Written() > atStart + (4 << 20); }, 1s);
      },
      60s))
      << LauncherOutput();
  const double before = RateOver(2s);

  // The gear: the time until the settings window is mapped (a new shown window of the
  // launcher), then that it is the settings window.
  MoveMouseAway();
  const std::string shownBefore =
      ui_test::Output("xdotool search --onlyvisible --classname launcher.exe 2>/dev/null");
  const auto clicked = Clock::now();
  ClickAt(Origin(window) + gear_);
  ASSERT_TRUE(WaitFor(
      [&] {
        return ui_test::Output(
                   "xdotool search --onlyvisible --classname launcher.exe "
                   "2>/dev/null")
                   .size() > shownBefore.size();
      },
      10s));
  const auto opened = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clicked);
  std::string settings;
  ASSERT_TRUE(WaitFor(
      [&] {
        settings = FindShownWindow(ui::kSettingFormClass);
        return !settings.empty() && !Grab(settings).isNull();
      },
      10s))
      << LauncherOutput();
  const QPoint origin = Origin(settings);
  std::string why;

  // Each tab brings its section to the top of the list.
  for (const int tab : {2, 1, 0}) {
    ClickAt(origin + tabs_[tab]);
    EXPECT_TRUE(WaitFor([&] { return Shown(settings, pageList_, why) == tab; }, 5s))
        << "tab " << tab << ": " << why;
  }
  // The wheel over the sections: at the end the last section's tab is marked.
  ui_test::Output("xdotool mousemove " + std::to_string(origin.x() + pageList_.center().x()) + " " +
                  std::to_string(origin.y() + pageList_.center().y()));
  ui_test::Output("xdotool click --repeat 20 --delay 40 5");
  EXPECT_TRUE(WaitFor([&] { return Shown(settings, tabList_, why) == 2; }, 5s)) << why;
  ClickAt(origin + tabs_[0]);
  EXPECT_TRUE(WaitFor([&] { return Shown(settings, pageList_, why) == 0; }, 5s)) << why;

  // The new limit, typed into the game's box and confirmed.
  ClickAt(origin + limitBox_);
  ui_test::Output("xdotool key --delay 30 End BackSpace BackSpace BackSpace BackSpace BackSpace");
  ui_test::Output("xdotool type --delay 40 " + std::to_string(kNewLimit));
  const std::int64_t writtenAtConfirm = Written();
  ClickAt(origin + confirm_);
  const auto confirmed = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return FindShownWindow(ui::kSettingFormClass).empty(); }, 5s));
  // Felt once the rate written over half a second falls to twice the new limit.
  std::int64_t last = Written();
  std::chrono::milliseconds felt{-1};
  while (Clock::now() - confirmed < 10s) {
    std::this_thread::sleep_for(500ms);
    const std::int64_t now = Written();
    if ((now - last) * 2 < 2 * kNewLimit * 1024) {
      felt = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - confirmed);
      break;
    }
    last = now;
  }
  const double after = RateOver(3s);
  std::printf(
      "settings window shown %lld ms after the click; rate %.0f KB/s before, %.0f KB/s "
      "after (limit %d); slower within %lld ms of the confirm\n",
      static_cast<long long>(opened.count()), before / 1024, after / 1024, kNewLimit,
      static_cast<long long>(felt.count()));
  EXPECT_GT(before, 1.5 * kNewLimit * 1024) << "the download ran at its first limit";
  EXPECT_LT(after, 1.5 * kNewLimit * 1024);
  EXPECT_GE(felt.count(), 0) << "never slowed";
  EXPECT_GT(Written(), writtenAtConfirm) << "the download goes on";
  const std::string saved =
      testing_support::ReadText(folder_.root / "launcher/save/EnvConfig.json");
  EXPECT_NE(saved.find("\"downloadSpeed\" : " + std::to_string(kNewLimit)), std::string::npos)
      << saved;
  launcher_->Signal(SIGTERM);
  EXPECT_EQ(launcher_->Wait(20s), 0) << LauncherOutput();
}

// Settings confirmed while the launcher rests are saved and reported to the publisher's
// tracking address: autostart on (its entry names the launcher), the new limit.
TEST_F(SettingsWindowTest, ConfirmedSettingsAreSavedAndReported) {
  ASSERT_NO_FATAL_FAILURE(LearnWindows());
  QPoint autostart;
  {
    ui_test::LauncherScope scope("zh_TW");
    ui::MainForm& main = scope.OpenMain();
    ui::SettingForm* form = main.OpenSettings();
    ASSERT_TRUE(form);
    form->LayoutNow();
    autostart = form->FindControl("checkbox_start")->rect().center() - form->ClientRect().topLeft();
  }
  folder_.Isolate();
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  // Resting: the launcher's own check is over and the game waits to be installed.
  ASSERT_TRUE(WaitFor([this] { return !publisher_->GateQueries().empty(); }, 30s));
  std::this_thread::sleep_for(2s);
  ClickAt(Origin(window) + gear_);
  std::string settings;
  ASSERT_TRUE(
      WaitFor([&] { return !(settings = FindShownWindow(ui::kSettingFormClass)).empty(); }, 10s))
      << LauncherOutput();
  const QPoint origin = Origin(settings);
  ClickAt(origin + autostart);
  ClickAt(origin + limitBox_);
  ui_test::Output("xdotool key --delay 30 End BackSpace BackSpace BackSpace BackSpace BackSpace");
  ui_test::Output("xdotool type --delay 40 512");
  ClickAt(origin + confirm_);
  std::string reported;
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const std::string& body : publisher_->TrackedBodies()) {
          if (body.find("zqrolepcstartersetting") != std::string::npos) reported = body;
        }
        return !reported.empty();
      },
      20s))
      << LauncherOutput();
  Json::Value body;
  std::string error;
  ASSERT_TRUE(util::ParseJsonText(reported, body, error)) << reported;
  EXPECT_EQ(body["if_autostart"].asString(), "1") << reported;
  EXPECT_EQ(body["install_speed_limit"].asString(), "512") << reported;
  const std::string saved =
      testing_support::ReadText(folder_.root / "launcher/save/EnvConfig.json");
  EXPECT_NE(saved.find("\"downloadSpeed\" : 512"), std::string::npos) << saved;
  const std::string entry =
      testing_support::ReadText(folder_.root / "home/config/autostart/VNTLauncher.desktop");
  EXPECT_NE(entry.find(folder_.exe()), std::string::npos) << entry;
  launcher_->Signal(SIGTERM);
  EXPECT_EQ(launcher_->Wait(20s), 0) << LauncherOutput();
}

}  // namespace
