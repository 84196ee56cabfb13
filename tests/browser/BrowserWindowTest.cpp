// The activity page in the real launcher on a real X display (Xvfb with openbox), with the
// browser library in the launcher's "cef" folder and the test publisher behind nginx (HTTPS
// with a test authority that only "CaFile" names). The first case shows that the page renders
// in the main window; the others count only when it passed: a link with a target goes to the
// system's browser and the view keeps its page, script and file addresses never reach the
// system, a certificate CaFile does not vouch for shows no page, a close while the page loads
// ends within 2 s, the developer tools come only with ActivityURL, and a library that cannot
// load leaves the placeholder in a window that works.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <sys/stat.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Messages.h"
#include "platform/FileLock.h"
#include "platform/MessagePort.h"
#include "publisher/Publisher.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "support/TempFolder.h"
#include "ui/MainForm.h"
#include "ui/UiModule.h"
#include "ui/UiTestSupport.h"
#include "ui/XDisplayFixture.h"
#include "util/FileOps.h"
#include "util/Json.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadText;
using testing_support::WaitFor;
using testing_support::WriteText;

// The test page fills the view with four blocks of known colours, each a link.
const QColor kOpenColour(0x00, 0xc8, 0xa0);    // top left: a link with a target, to the web
const QColor kScriptColour(0xc8, 0x3c, 0x96);  // top right: a script address with a target
const QColor kFileColour(0x3c, 0x64, 0xc8);    // bottom left: a local file with a target
const QColor kAwayColour(0xc8, 0xa0, 0x3c);    // bottom right: a local file in the view itself

std::string TestPage(const std::string& opened) {
  return R"page(<!DOCTYPE html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #1f3a5f; }
a { position: absolute; display: block; width: 50%; height: 50%; }
#open { left: 0; top: 0; background: #00c8a0; }
#script { left: 50%; top: 0; background: #c83c96; }
#file { left: 0; top: 50%; background: #3c64c8; }
#away { left: 50%; top: 50%; background: #c8a03c; }
</style></head><body>
<a id="open" href=")page" +
         opened + R"page(" target="_blank"></a>
<a id="script" href="javascript:void(window.open('file:///etc/hostname'))" target="_blank"></a>
<a id="file" href="file:///etc/hostname" target="_blank"></a>
<a id="away" href="file:///etc/hostname"></a>
</body></html>)page";
}

bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
         std::abs(a.blue() - b.blue()) < 24;
}

// Mean brightness (0 to 255) of a region.
double Brightness(const QImage& image, QRect region) {
  double sum = 0;
  int count = 0;
  for (int y = region.top(); y <= region.bottom(); y += 4) {
    for (int x = region.left(); x <= region.right(); x += 4) {
      const QColor c = image.pixelColor(x, y);
      sum += (c.red() + c.green() + c.blue()) / 3.0;
      ++count;
    }
  }
  return count ? sum / count : 0;
}

// Where the main window draws its controls, relative to its client area (a plain X server has
// no compositor, so no shadow margin), from the same skin laid out off screen.
struct Places {
  QRect view, debug;
  QPoint gear;
};

Places LearnPlaces(bool debugShown) {
  ui_test::LauncherScope scope("zh_TW");
  ui::MainForm& main = scope.OpenMain();
  main.FindControl("webview")->SetVisible(true);
  main.FindControl("webview_debug")->SetVisible(debugShown);
  main.LayoutNow();
  const QPoint client = main.ClientRect().topLeft();
  Places places;
  places.view = main.FindControl("webview")->rect().translated(-client);
  places.debug = main.FindControl("webview_debug")->rect().translated(-client);
  places.gear = main.FindControl("btn_settings")->rect().center() - client;
  return places;
}

QPoint TopLeftQuarter(QRect r) { return r.topLeft() + QPoint(r.width() / 4, r.height() / 4); }
QPoint TopRightQuarter(QRect r) { return TopLeftQuarter(r) + QPoint(r.width() / 2, 0); }
QPoint BottomLeftQuarter(QRect r) { return TopLeftQuarter(r) + QPoint(0, r.height() / 2); }
QPoint BottomRightQuarter(QRect r) { return TopRightQuarter(r) + QPoint(0, r.height() / 2); }

// Whether the first case passed; the others count only then.
enum class FirstCase { kNotRun, kPassed, kFailed, kSkipped };
FirstCase firstCase = FirstCase::kNotRun;
constexpr const char* kFirstCaseName = "ActivityPageRendersInTheMainWindow";

class BrowserWindowTest : public ui_test::XDisplayTest {
 protected:
  void SetUp() override {
    const bool first = ::testing::UnitTest::GetInstance()->current_test_info()->name() ==
                       std::string(kFirstCaseName);
    if (!first) {
      if (firstCase == FirstCase::kFailed)
        GTEST_FAIL() << "the activity page did not render in the first case: this one counts "
                        "only after it";
      if (firstCase != FirstCase::kPassed)
        GTEST_SKIP() << "counts only after " << kFirstCaseName << " passed in the same run";
    }
    XDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* program : {"import", "xdg-open", "nginx"}) {
      if (!ui_test::HasProgram(program))
        GTEST_SKIP() << program << " missing (scripts/install-deps installs it)";
    }
    // The launcher that hosts the engine is the sanitizer build, with two checks off for it:
    // the engine's code frees through sized deletes of other sizes than it allocated, and the
    // software OpenGL driver leaves allocations that the leak check cannot name, since the
    // driver is unloaded before it runs (this process and every other test keep both checks).
    browserAsan_ = std::make_unique<ui_test::ScopedEnv>(
        "ASAN_OPTIONS", (asanOptions_ + ":new_delete_type_mismatch=0:detect_leaks=0").c_str());
    util::CreateFolderTree(folder_.root / "launcher/cef");
    ASSERT_TRUE(
        util::CopyFileOver(BROWSER_LIBRARY, folder_.root / "launcher/cef/libbrowser.so", 0755));
    // The system's browser is a script that notes each address xdg-open hands it; no desktop
    // handler of this machine is asked.
    WriteText(folder_.root / "browser.sh",
              "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" + (folder_.root / "opened.txt") + "'\n");
    ::chmod((folder_.root / "browser.sh").c_str(), 0755);
    util::CreateFolderTree(folder_.root / "xdg/data");
    util::CreateFolderTree(folder_.root / "xdg/config");
    browserEnv_.push_back(
        std::make_unique<ui_test::ScopedEnv>("BROWSER", (folder_.root / "browser.sh").c_str()));
    browserEnv_.push_back(std::make_unique<ui_test::ScopedEnv>("XDG_CURRENT_DESKTOP", nullptr));
    browserEnv_.push_back(
        std::make_unique<ui_test::ScopedEnv>("XDG_DATA_DIRS", (folder_.root / "xdg/data").c_str()));
    browserEnv_.push_back(std::make_unique<ui_test::ScopedEnv>(
        "XDG_CONFIG_DIRS", (folder_.root / "xdg/config").c_str()));
    publisher_ = StartPublisher();
    ASSERT_TRUE(publisher_);
    nginx_ = std::make_unique<testing_support::NginxServer>(publisher_->port());
    ASSERT_TRUE(nginx_->ok());
    publisher_->SetPublicBase(nginx_->origin());
    opened_ = nginx_->origin() + "activity/opened.html";
    util::CreateFolderTree(folder_.root / "pub/activity");
    WriteText(folder_.root / "pub/activity/index.html", TestPage(opened_));
    places_ = LearnPlaces(false);
    folder_.Isolate();
  }

  void TearDown() override {
    XDisplayTest::TearDown();
    nginx_.reset();
    publisher_.reset();
    browserEnv_.clear();
    browserAsan_.reset();
  }

  // The launcher's settings: the gate and tracking behind nginx, its authority as CaFile,
  // and what the case adds.
  void WriteSettings(const Json::Value& extra = Json::Value(Json::objectValue)) {
    Json::Value settings(Json::objectValue);
    settings["GateURLs"].append(nginx_->origin() + "gate/");
    settings["TrackURL"] = nginx_->origin() + "track/json_track";
    settings["CaFile"] = nginx_->caFile();
    for (const std::string& key : extra.getMemberNames()) settings[key] = extra[key];
    util::CreateFolderTree(folder_.root / "launcher/save");
    WriteText(folder_.root / "launcher/save/setting.json", util::WriteJsonText(settings));
  }

  // What the window shows, cut from a picture of the whole screen: ImageMagick's grab of one
  // window waits for an exposure an OpenGL-drawn window never sends, with the server held.
  QImage GrabWindow(const std::string& window) {
    const std::string file = folder_.root / "screen.png";
    util::DeleteFile(file);
    ui_test::Output("timeout 20 import -window root '" + file + "' 2>/dev/null");
    const QImage screen(QString::fromStdString(file));
    if (screen.isNull()) return screen;
    return screen.copy(QRect(Origin(window), Size(window)));
  }
  // Grabs the window until `condition` holds for the picture; the last picture stays in
  // `shot_`.
  bool WaitForShot(const std::string& window, const std::function<bool(const QImage&)>& condition,
                   std::chrono::milliseconds timeout) {
    return WaitFor(
        [&] {
          shot_ = GrabWindow(window);
          return !shot_.isNull() && condition(shot_);
        },
        timeout);
  }
  bool ShowsColour(const std::string& window, QPoint at, QColor colour,
                   std::chrono::milliseconds timeout) {
    return WaitForShot(
        window, [&](const QImage& image) { return Near(image.pixelColor(at), colour); }, timeout);
  }
  std::string Opened() const { return ReadText(folder_.root / "opened.txt"); }
  std::string SaveShot(const std::string& name) {
    const std::string path = folder_.root / (name + ".png");
    shot_.save(QString::fromStdString(path));
    return path;
  }
  // Ends the launcher as the tray menu's exit does.
  void SendExit() {
    platform::MessagePortClient port;
    ASSERT_TRUE(port.Connect(platform::RuntimePath(platform::kMessagePortName), "test"));
    ASSERT_TRUE(port.Send(core::WM_EXIT_LAUNCHER, 0, 0));
  }

  std::unique_ptr<publisher::Publisher> publisher_;
  std::unique_ptr<testing_support::NginxServer> nginx_;
  std::vector<std::unique_ptr<ui_test::ScopedEnv>> browserEnv_;
  std::unique_ptr<ui_test::ScopedEnv> browserAsan_;
  std::string opened_;
  Places places_;
  QImage shot_;
};

TEST_F(BrowserWindowTest, ActivityPageRendersInTheMainWindow) {
  if (firstCase == FirstCase::kNotRun) firstCase = FirstCase::kSkipped;
  WriteSettings();
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  MoveMouseAway();
  // The gate's answer names the page; it comes over HTTPS from a server the engine's own store
  // does not know, which the CaFile authority vouches for.
  EXPECT_TRUE(ShowsColour(window, TopLeftQuarter(places_.view), kOpenColour, 40s))
      << SaveShot("page") << "\n"
      << LauncherOutput();
  EXPECT_TRUE(Near(shot_.pixelColor(BottomRightQuarter(places_.view)), kAwayColour))
      << SaveShot("page");
  // Without ActivityURL the developer tools stay away: the window's dark background shows
  // where "webview_debug" would stand.
  EXPECT_LT(Brightness(shot_, places_.debug), 80) << SaveShot("page");
  EXPECT_NE(LauncherOutput().find("browser: running as root"), std::string::npos)
      << LauncherOutput();
  firstCase = HasFailure() ? FirstCase::kFailed : FirstCase::kPassed;
}

TEST_F(BrowserWindowTest, LinkWithATargetOpensInTheSystemBrowser) {
  WriteSettings();
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  const QPoint link = TopLeftQuarter(places_.view);
  ASSERT_TRUE(ShowsColour(window, link, kOpenColour, 40s)) << SaveShot("page");
  ClickAt(Origin(window) + link);
  EXPECT_TRUE(WaitFor([&] { return Opened() == opened_ + "\n"; }, 20s)) << Opened();
  MoveMouseAway();
  // The view keeps its page.
  EXPECT_TRUE(ShowsColour(window, link, kOpenColour, 5s)) << SaveShot("kept");
  EXPECT_TRUE(Near(shot_.pixelColor(BottomLeftQuarter(places_.view)), kFileColour));
}

TEST_F(BrowserWindowTest, ScriptAndFileAddressesNeverReachTheSystem) {
  WriteSettings();
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  ASSERT_TRUE(ShowsColour(window, TopLeftQuarter(places_.view), kOpenColour, 40s))
      << SaveShot("page");
  const QPoint origin = Origin(window);
  for (const QPoint at : {TopRightQuarter(places_.view), BottomLeftQuarter(places_.view),
                          BottomRightQuarter(places_.view)})
    ClickAt(origin + at);
  // Clicks are taken in order: once the web link's address arrived, the others were handled.
  ClickAt(origin + TopLeftQuarter(places_.view));
  EXPECT_TRUE(WaitFor([&] { return !Opened().empty(); }, 20s));
  EXPECT_EQ(Opened(), opened_ + "\n") << "only the web address reached the system";
  MoveMouseAway();
  EXPECT_TRUE(ShowsColour(window, BottomRightQuarter(places_.view), kAwayColour, 5s))
      << "the view kept its page " << SaveShot("kept");
  EXPECT_TRUE(Near(shot_.pixelColor(TopRightQuarter(places_.view)), kScriptColour));
}

TEST_F(BrowserWindowTest, CertificateTheCaFileDoesNotTrustShowsNoPage) {
  // The gate answers over plain HTTP and names the page behind nginx, whose authority is not
  // the one CaFile names.
  testing_support::TempFolder otherAuthority;
  ChildProcess make(MAKE_TEST_CA, {otherAuthority.path()});
  ASSERT_EQ(make.Wait(60s), 0);
  Json::Value extra(Json::objectValue);
  extra["GateURLs"].append(publisher_->ownBase() + "gate/");
  extra["TrackURL"] = publisher_->ownBase() + "track/json_track";
  extra["CaFile"] = otherAuthority / "ca.pem";
  WriteSettings(extra);
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  ASSERT_TRUE(WaitFor(
      [&] {
        return LauncherOutput().find("browser: the certificate of " +
                                     nginx_->origin().substr(0, nginx_->origin().size() - 1)) !=
               std::string::npos;
      },
      40s))
      << LauncherOutput();
  EXPECT_FALSE(ShowsColour(window, TopLeftQuarter(places_.view), kOpenColour, 3s))
      << SaveShot("shown");
  EXPECT_EQ(publisher_->Stats().count("activity/index.html"), 0u) << "the page was never asked for";
}

TEST_F(BrowserWindowTest, CloseWhileThePageLoadsEndsWithinTwoSeconds) {
  publisher::Faults never;
  never.neverAnswer = true;
  publisher_->SetFaults("activity/index.html", never);
  WriteSettings();
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto stats = publisher_->Stats();
        const auto page = stats.find("activity/index.html");
        return page != stats.end() && page->second.requests > 0;
      },
      40s))
      << LauncherOutput();
  SendExit();
  EXPECT_EQ(launcher_->Wait(2s), 0) << LauncherOutput();
}

TEST_F(BrowserWindowTest, DeveloperToolsOnlyWithActivityURL) {
  // (Without ActivityURL the first case saw none.)
  places_ = LearnPlaces(true);
  Json::Value extra(Json::objectValue);
  extra["ActivityURL"] = nginx_->origin() + "activity/?page=debug";
  WriteSettings(extra);
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  MoveMouseAway();
  ASSERT_TRUE(ShowsColour(window, TopLeftQuarter(places_.view), kOpenColour, 40s))
      << SaveShot("page");
  // The developer tools draw light panels where the window is dark.
  EXPECT_TRUE(WaitForShot(
      window, [&](const QImage& image) { return Brightness(image, places_.debug) > 150; }, 30s))
      << SaveShot("tools");
}

TEST_F(BrowserWindowTest, LibraryThatCannotLoadLeavesThePlaceholder) {
  WriteText(folder_.root / "launcher/cef/libbrowser.so", "not a library");
  WriteSettings();
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  EXPECT_TRUE(WaitFor(
      [&] {
        return LauncherOutput().find("the browser library cannot be loaded") != std::string::npos;
      },
      20s))
      << LauncherOutput();
  // The rest of the window works: the gear opens the settings.
  ClickAt(Origin(window) + places_.gear);
  EXPECT_TRUE(WaitFor([&] { return !FindShownWindow(ui::kSettingFormClass).empty(); }, 20s));
  launcher_->Signal(SIGTERM);
  EXPECT_EQ(launcher_->Wait(20s), 0) << LauncherOutput();
}

}  // namespace
