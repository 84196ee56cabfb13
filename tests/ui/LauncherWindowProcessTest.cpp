// launcher.exe as a player starts it: without a display it names launcher-cli and exits 3;
// on a real X display (Xvfb with openbox, skipped when they are missing) it shows its window,
// ends cleanly on SIGTERM, and real mouse clicks (xdotool) take it through the first close.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "kit/KitTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "ui/OptionsBox.h"
#include "ui/UiTestSupport.h"
#include "util/FileOps.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempFolder;

// Environment changes for the children started inside the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_.empty())
      unsetenv(name_.c_str());
    else
      setenv(name_.c_str(), old_.c_str(), 1);
  }

 private:
  std::string name_, old_;
};

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
  }
  return text;
}

bool HasProgram(const char* name) {
  return !Output(std::string("command -v ") + name + " 2>/dev/null").empty();
}

// A launcher folder of its own with isolated user folders.
struct LauncherFolder {
  LauncherFolder() {
    testing_support::IsolateUserFolders(root / "home");
    util::CreateFolderTree(root / "launcher");
    util::CopyFileOver(LAUNCHER_EXE, root / "launcher/launcher.exe", 0755);
  }
  std::string exe() const { return root / "launcher/launcher.exe"; }
  TempFolder root;
};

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

// Xvfb with openbox on a display of its own, for the tests of this fixture.
class XDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasProgram("Xvfb") || !HasProgram("xdotool") || !HasProgram("openbox"))
      GTEST_SKIP() << "Xvfb, xdotool or openbox missing (scripts/install-deps installs them)";
    display_ = ":" + std::to_string(60 + getpid() % 30);
    xvfb_ = std::make_unique<ChildProcess>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{display_, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    env_ = std::make_unique<ScopedEnv>("DISPLAY", display_.c_str());
    platform_ = std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "xcb");
    // The X keyboard library reads a reply with strndup past its terminator, which the
    // sanitizer's strict string checks report inside that library: not checked in the child.
    const char* asan = std::getenv("ASAN_OPTIONS");
    asanOptions_ = std::string(asan ? asan : "") + ":strict_string_checks=0";
    asan_ = std::make_unique<ScopedEnv>("ASAN_OPTIONS", asanOptions_.c_str());
    lsan_ = std::make_unique<ScopedEnv>("LSAN_OPTIONS",
                                        "suppressions=" SOURCE_DIR "/tests/ui/lsan-x11.supp");
    ASSERT_TRUE(testing_support::WaitFor(
        [] { return Output("xdotool getdisplaygeometry 2>/dev/null") != ""; }, 10s));
    wm_ = std::make_unique<ChildProcess>("/usr/bin/openbox", std::vector<std::string>{});
  }
  void TearDown() override {
    launcher_.reset();
    wm_.reset();
    lsan_.reset();
    asan_.reset();
    platform_.reset();
    env_.reset();
    xvfb_.reset();
  }
  // Starts the launcher and waits for its main window (the largest of its windows; the tray
  // icon is one too); the window id.
  std::string Start() {
    launcher_ = std::make_unique<ChildProcess>(folder_.exe(), std::vector<std::string>{},
                                               folder_.root / "launcher", folder_.root / "out.txt");
    std::string main;
    testing_support::WaitFor(
        [this, &main] {
          const std::string ids =
              Output("xdotool search --onlyvisible --classname launcher.exe 2>/dev/null");
          std::size_t start = 0;
          while (start < ids.size()) {
            const std::size_t end = ids.find('\n', start);
            const std::string id = ids.substr(start, end - start);
            if (Size(id).width() > 500) main = id;
            if (end == std::string::npos) break;
            start = end + 1;
          }
          return !main.empty();
        },
        20s);
    return main;
  }
  static int Field(const std::string& shell, const std::string& key) {
    const auto at = shell.find("\n" + key + "=");
    return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + key.size() + 2);
  }
  QSize Size(const std::string& window) {
    const std::string shell = "\n" + Output("xdotool getwindowgeometry --shell " + window);
    return QSize(Field(shell, "WIDTH"), Field(shell, "HEIGHT"));
  }
  // The window's top-left corner on the screen.
  QPoint Origin(const std::string& window) {
    const std::string shell = "\n" + Output("xdotool getwindowgeometry --shell " + window);
    return QPoint(Field(shell, "X"), Field(shell, "Y"));
  }
  void ClickAt(QPoint point) {
    Output("xdotool mousemove " + std::to_string(point.x()) + " " + std::to_string(point.y()) +
           " sleep 0.3 click 1");
  }

  LauncherFolder folder_;
  std::string display_;
  std::unique_ptr<ChildProcess> xvfb_, wm_, launcher_;
  std::string asanOptions_;
  std::unique_ptr<ScopedEnv> env_, platform_, asan_, lsan_;
};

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
  std::this_thread::sleep_for(1s);
  const QPoint origin = Origin(window);
  ClickAt(origin + close);
  std::this_thread::sleep_for(1s);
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

TEST_F(XDisplayTest, HiddenToARealTrayAndBackByDoubleClick) {
  if (!HasProgram("trayer")) GTEST_SKIP() << "trayer missing (scripts/install-deps installs it)";
  ChildProcess tray("/usr/bin/trayer", {"--edge", "bottom", "--align", "right", "--widthtype",
                                        "request", "--height", "32", "--transparent", "false"});
  std::this_thread::sleep_for(1s);
  // Not the first start: the close button hides, as the player chose earlier.
  util::CreateFolderTree(folder_.root / "launcher/save");
  testing_support::WriteText(
      folder_.root / "launcher/save/EnvConfig.json",
      R"({"automaticStart" : false, "closeToHide" : true, "downloadLimit" : false,
                                 "downloadSpeed" : 4096, "gamePath" : ")" +
          (folder_.root / "game") +
          R"(", "languageType" : 0, "predlcLimit" : false, "predlcSpeed" : 4096})");
  QPoint close;
  {
    ui_test::LauncherScope scope;
    ui::MainForm& main = scope.OpenMain();
    main.LayoutNow();
    close = main.FindControl("btn_close")->rect().center() - main.ClientRect().topLeft();
  }
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << testing_support::ReadText(folder_.root / "out.txt");
  std::this_thread::sleep_for(1s);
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

}  // namespace
