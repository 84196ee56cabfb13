#include "ui/XDisplayFixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "publisher/Publisher.h"
#include "support/ChildProcess.h"
#include "ui/UiModule.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"

namespace ui_test {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

// A null `value` unsets the variable. The old value is copied before the change, because the
// pointer from getenv may not survive setenv.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    old_ = old;
    hadOld_ = true;
  }
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

// `hadOld_` separates a variable that was set but empty from one that was unset. Scopes on the
// same name must end in reverse order, or an inner value is restored last.
ScopedEnv::~ScopedEnv() {
  if (hadOld_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

// Blocks until the command ends. The exit status is dropped, so a command that failed and one that
// printed nothing both give an empty string.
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

LauncherFolder::LauncherFolder() {
  Isolate();
  util::CreateFolderTree(root / "launcher");
  util::CopyFileOver(LAUNCHER_EXE, root / "launcher/launcher.exe", 0755);
}

// Can be repeated: a test that pointed the user's folders elsewhere calls it again before starting
// the launcher.
void LauncherFolder::Isolate() const { testing_support::IsolateUserFolders(root / "home"); }

void XDisplayTest::SetUp() {
  if (!HasProgram("Xvfb") || !HasProgram("xdotool") || !HasProgram("openbox") ||
      !HasProgram("xprop"))
    GTEST_SKIP() << "Xvfb, xdotool, xprop or openbox missing (scripts/install-deps installs them)";
  if (withTray_ && !HasProgram("trayer"))
    GTEST_SKIP() << "trayer missing (scripts/install-deps installs it)";
  // Xvfb takes the first free display itself and writes its number once it serves it: a
  // number picked here could be another test's, or named by a lock file a dead server left.
  // -noreset: by default the server starts over when its last client leaves (the probe below),
  // and a client connecting in that moment (the window manager, the launcher) finds no display.
  const std::string numberFile = folder_.root / "display";
  const std::string screen =
      std::to_string(screenSize_.width()) + "x" + std::to_string(screenSize_.height()) + "x24";
  xvfb_ = std::make_unique<ChildProcess>(
      "/bin/sh",
      std::vector<std::string>{"-c", "exec /usr/bin/Xvfb -displayfd 3 -noreset -screen 0 " +
                                         screen + " -nolisten tcp 3>'" + numberFile + "'"});
  std::string number;
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        std::string text;
        if (!util::ReadWholeFile(numberFile, text) || text.find('\n') == std::string::npos)
          return false;
        number = text.substr(0, text.find('\n'));
        return true;
      },
      10s))
      << "Xvfb did not start";
  display_ = ":" + number;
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
  if (withTray_) {
    // The tray first: started once the window manager runs, trayer now and then never maps
    // its panel (a third of the time with thirty displays at once); mapped before, the window
    // manager takes it over as a dock.
    tray_ = std::make_unique<ChildProcess>(
        "/usr/bin/trayer",
        std::vector<std::string>{"--edge", "bottom", "--align", "right", "--widthtype", "request",
                                 "--height", "32", "--transparent", "false"},
        std::string(), folder_.root / "trayer.txt");
    ASSERT_TRUE(testing_support::WaitFor(
        [] { return !Output("xdotool search --onlyvisible --class trayer 2>/dev/null").empty(); },
        30s))
        << "the tray did not show (" << (tray_->Ended() ? "ended" : "running")
        << "): " << testing_support::ReadText(folder_.root / "trayer.txt");
  }
  wm_ = std::make_unique<ChildProcess>("/usr/bin/openbox", std::vector<std::string>{},
                                       std::string(), folder_.root / "openbox.txt");
  // Until the window manager has taken the screen, a window mapped meanwhile (the tray, the
  // launcher) is placed by nobody and may be managed late or not at all.
  ASSERT_TRUE(testing_support::WaitFor(
      [] {
        return Output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
               std::string::npos;
      },
      30s))
      << "the window manager did not start: "
      << testing_support::ReadText(folder_.root / "openbox.txt");
}

void XDisplayTest::TearDown() {
  launcher_.reset();
  wm_.reset();
  tray_.reset();
  lsan_.reset();
  asan_.reset();
  platform_.reset();
  env_.reset();
  xvfb_.reset();
}

// Returns null when the server is not ok. The map carries the digest and size of the same
// executable that LauncherFolder copies, so the published launcher matches the one under test.
std::unique_ptr<publisher::Publisher> XDisplayTest::StartPublisher() {
  const std::string files = folder_.root / "pub/files";
  util::CreateFolderTree(files + "/game");
  util::CreateFolderTree(files + "/launcher");
  auto server = std::make_unique<publisher::Publisher>(folder_.root / "pub");
  if (!server->ok()) return nullptr;
  const util::Md5Result launcher = util::Md5OfFile(LAUNCHER_EXE);
  Json::Value map(Json::objectValue);
  map["version"] = "1.0.0";
  map["list"]["launcher.exe"]["md5"] = launcher.md5;
  map["list"]["launcher.exe"]["size"] = static_cast<Json::Int64>(launcher.count);
  testing_support::WriteText(files + "/launcher/launcher_version_map.txt",
                             util::WriteJsonText(map));
  return server;
}

// Returns an empty string when no main window shows within 20 seconds; each attempt overwrites
// `main`.
std::string XDisplayTest::Start() {
  launcher_ = std::make_unique<ChildProcess>(folder_.exe(), std::vector<std::string>{},
                                             folder_.root / "launcher", folder_.root / "out.txt");
  std::string main;
  testing_support::WaitFor(
      [this, &main] {
        main = FindShownWindow(ui::kMainFormClass);
        return !main.empty();
      },
      20s);
  return main;
}

std::string XDisplayTest::FindShownWindow(const std::string& className) {
  const std::string ids =
      Output("xdotool search --onlyvisible --classname launcher.exe 2>/dev/null");
  // Compared with xprop's whole output, final newline included, so a class name that merely begins
  // with `className` does not match.
  const std::string role = "WM_WINDOW_ROLE(STRING) = \"" + className + "\"\n";
  std::size_t start = 0;
  while (start < ids.size()) {
    const std::size_t end = ids.find('\n', start);
    const std::string id = ids.substr(start, end - start);
    if (!id.empty() && Output("xprop -id " + id + " WM_WINDOW_ROLE 2>/dev/null") == role) return id;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

namespace {

// The newline before the key keeps "X" from matching the end of a longer key, which is why callers
// put one before the text. For "\nX=100" the offset is 1 + 2, and atoi reads 100 up to the line's
// end. A missing key gives 0.
int Field(const std::string& shell, const std::string& key) {
  const auto at = shell.find("\n" + key + "=");
  return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + key.size() + 2);
}

}  // namespace

QSize XDisplayTest::Size(const std::string& window) {
  const std::string shell = "\n" + Output("xdotool getwindowgeometry --shell " + window);
  return QSize(Field(shell, "WIDTH"), Field(shell, "HEIGHT"));
}

QPoint XDisplayTest::Origin(const std::string& window) {
  const std::string shell = "\n" + Output("xdotool getwindowgeometry --shell " + window);
  return QPoint(Field(shell, "X"), Field(shell, "Y"));
}

bool XDisplayTest::WaitPlaced(const std::string& window) {
  return testing_support::WaitForSteady([&] { return Origin(window); }, 300ms, 10s);
}

// `point` is in screen pixels, so callers add the window's Origin. The pause lets the window take
// in the pointer's move before the button goes down.
void XDisplayTest::ClickAt(QPoint point) {
  Output("xdotool mousemove " + std::to_string(point.x()) + " " + std::to_string(point.y()) +
         " sleep 0.3 click 1");
}

void XDisplayTest::MoveMouseAway() { Output("xdotool mousemove 0 0"); }

QImage XDisplayTest::Grab(const std::string& window) {
  const std::string file = folder_.root / "grab.png";
  // Without this, a failed import would return the previous picture; now it gives a null image.
  util::DeleteFile(file);
  Output("import -window " + window + " '" + file + "' 2>/dev/null");
  return QImage(QString::fromStdString(file));
}

std::string XDisplayTest::LauncherOutput() const {
  return testing_support::ReadText(folder_.root / "out.txt");
}

}  // namespace ui_test
