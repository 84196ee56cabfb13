// The main window's stand-in of the console front end: it runs one command on the pipeline
// (after the launcher's own update check that every start begins with), shows the
// pipeline's notifications as a progress line, prints message boxes and answers them, and
// ends the UI loop with an exit code. UI thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "app/HeadlessMainWindow.h"

namespace app {

enum class ConsoleCommand { kInstall, kUpdate, kVerify, kPlay, kPredownload };

struct ConsoleOptions {
  ConsoleCommand command = ConsoleCommand::kUpdate;
  std::string gameFolder;   // install: the folder to install into (empty: the setting)
  bool yes = false;         // answer every question with its confirm button
  bool waitForGame = true;  // play: stay until the game ends, answering it
  FILE* out = stdout;
};

class ConsoleMainWindow : public HeadlessMainWindow {
 public:
  // `exitCode` receives the result when the loop ends.
  ConsoleMainWindow(ConsoleOptions options, int* exitCode, std::function<void()> quit);
  ~ConsoleMainWindow() override;

  // UI thread: a state became current (posted from the worker's state changes, in order with
  // the notifications). The window's progress follows these exact kinds rather than the
  // current kind when a notification is handled, which may already be a later one.
  static void StateEntered(int kind, int mode);
  // UI thread: a file's transfer failed and goes again (attempt of attempts, and why).
  static void Retrying(const std::string& path, int attempt, int attempts,
                       const std::string& reason);

  std::int64_t HandleMessage(std::uint32_t message, std::int64_t wParam,
                             std::int64_t lParam) override;
  void ShowMessageBox(core::MessageBoxRequest request) override;

 private:
  enum class Phase { kLauncherCheck, kCommand, kGame, kDone };
  void StartCommand();
  // play: the publisher has been silent since the start and the game is installed; the game
  // starts as it is while the check goes on.
  void PlayOfflineWhenOffered();
  void OnTick();
  void OnPredownloadPage(std::int64_t page, std::int64_t argument);
  void OnStateEntered(int kind, int mode);
  void Finish(int code, const std::string& line);
  void ShowProgress(std::int64_t done, std::int64_t total);
  void EndProgressLine();
  bool Ask(const core::MessageBoxRequest& request);

  ConsoleOptions options_;
  int* exitCode_;
  std::function<void()> quit_;
  Phase phase_ = Phase::kLauncherCheck;
  int lastKind_ = -1;
  bool commandRunning_ = false;
  bool progressShown_ = false;
  int lastPercentPrinted_ = -1;
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
  std::int64_t speed_ = 0;
  std::int64_t secondsLeft_ = -1;
  int gameWaitTicks_ = 0;   // ticks without the game's lock since its start; -1 once seen
  int offerPagesSeen_ = 0;  // pre-download offer pages that ended a check of the launcher's own
  bool interactive_ = false;
};

}  // namespace app
