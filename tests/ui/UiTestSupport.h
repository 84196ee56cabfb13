// Support for the window tests: a launcher set up in a temporary folder with the built skin
// package, the UI thread on Qt's loop and the worker thread as a queue the test drains, and
// helpers to post notifications and read what the controls show.
#pragma once

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LauncherCore.h"
#include "kit/Package.h"
#include "kit/QtMessageLoop.h"
#include "kit/WindowBase.h"
#include "loop/MessageLoop.h"
#include "support/TempFolder.h"
#include "ui/MainForm.h"

namespace ui_test {

// One launcher for a test: folders, core, skin, loops. The main window is opened on request.
class LauncherScope {
 public:
  // `language`: the code the skin starts with; the settings follow it.
  explicit LauncherScope(const std::string& language = "en");
  ~LauncherScope();

  // Opens the main window as the start-up does (registered as the main window).
  ui::MainForm& OpenMain();
  ui::MainForm* main() const { return main_.get(); }
  // Sends a message to the main window as NotifyUi would deliver it.
  void Notify(std::uint32_t message, std::int64_t wParam = 0, std::int64_t lParam = 0);
  // Runs the UI thread's posted tasks and Qt's events, then the worker's tasks, until both
  // are idle (a few rounds, as answers bounce between them).
  void Settle();
  // The game folder holds the game (TALO.exe) or not.
  void InstallGame(bool installed);
  // The states the pipeline was asked to start, as "mode:play" ("1:1" game mode with play).
  std::vector<std::string> pipelineStarts;

  const testing_support::TempFolder& folder() const { return folder_; }
  std::string gamePath() const { return folder_ / "game"; }

 private:
  testing_support::TempFolder folder_;
  testing_support::ScopedUserFolders userFolders_{folder_ / "home"};
  std::unique_ptr<testing_support::ScopedCurrentFolder> current_;
  std::unique_ptr<kit::ResourceReader> package_;
  kit::QtMessageLoop uiLoop_;
  kit::PortableLoop workerLoop_;
  std::unique_ptr<ui::MainForm> main_;
};

// The shown text of a named control of `window`; "<missing>" when there is none.
std::string TextOf(const kit::WindowBase& window, const std::string& name);
// The top-level kit window of a class, or null.
kit::WindowBase* FindWindow(const std::string& className);
// Deterministic bytes that differ by `seed`.
std::string Bytes(std::size_t size, unsigned seed);
// Mean difference per colour channel (0 to 255) of two pictures inside `region`.
double Difference(const QImage& a, const QImage& b, const QRect& region);
// Renders `window` and writes it to `path` when UI_SNAPSHOT_DIR is set (the pictures of the
// README are made this way); returns the image.
QImage Snapshot(kit::WindowBase& window, const std::string& name);

}  // namespace ui_test
