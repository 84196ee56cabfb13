// The launcher as a real process on a real X display: Xvfb with openbox on a display of its
// own (skipped where they are missing), a launcher folder with isolated user folders, the
// launcher's windows found by xdotool, clicked at points, and grabbed as pictures.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QSize>
#include <memory>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace publisher {
class Publisher;
}

namespace ui_test {

// An environment variable changed for this process and the children it starts in the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool hadOld_ = false;
};

// What a shell command printed.
std::string Output(const std::string& command);
bool HasProgram(const char* name);

// A launcher folder of its own ("<root>/launcher" with a copy of launcher.exe) and the
// user's folders below "<root>/home".
struct LauncherFolder {
  LauncherFolder();
  std::string exe() const { return root / "launcher/launcher.exe"; }
  // Points the user's folders of this process (and so of the launcher it starts) at "home"
  // again, after a test scope isolated them elsewhere.
  void Isolate() const;
  testing_support::TempFolder root;
};

class XDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the launcher and waits for its main window; the window id, empty when none came.
  std::string Start();
  // The id of a shown window of the kit class `className` (its X11 window role; the titles
  // follow the language); empty when there is none.
  std::string FindShownWindow(const std::string& className);
  QSize Size(const std::string& window);
  // The window's top-left corner on the screen.
  QPoint Origin(const std::string& window);
  // Waits until the window manager has placed the window: its corner stays put for a moment.
  bool WaitPlaced(const std::string& window);
  void ClickAt(QPoint point);
  // The mouse goes to the screen's corner, outside the launcher's centred windows, so no
  // control is drawn in its hover look.
  void MoveMouseAway();
  // What the window shows on the screen now; a null image when it could not be grabbed.
  QImage Grab(const std::string& window);
  std::string LauncherOutput() const;
  // The test publisher serving "<root>/pub/files", with a launcher map that lists the
  // launcher.exe the test starts (nothing of its own to update); null when it did not start.
  std::unique_ptr<publisher::Publisher> StartPublisher();

  LauncherFolder folder_;
  // The X screen's size; a fixture sets it before SetUp runs (the launcher's scale is
  // QT_SCALE_FACTOR in the environment it starts with).
  QSize screenSize_{1920, 1080};
  // A notification area (trayer, docked in the screen's bottom-right corner, 32 pixels high)
  // beside the window manager; a fixture sets it before SetUp runs, which skips the test
  // where trayer is missing.
  bool withTray_ = false;
  std::string display_;
  std::unique_ptr<testing_support::ChildProcess> xvfb_, tray_, wm_, launcher_;
  std::string asanOptions_;
  std::unique_ptr<ScopedEnv> env_, platform_, asan_, lsan_;
};

}  // namespace ui_test
