// The main window's stand-in where no windows are shown: it takes the notifications, keeps the
// game's window handle, passes the game's questions on to the core (whose worker answers them
// from the pre-download status it publishes), ends the UI loop on WM_EXIT_LAUNCHER and answers
// message boxes with their default (cancel). UI thread only.
#pragma once

#include <functional>

#include "core/LauncherCore.h"
#include "loop/MessageTarget.h"

namespace app {

class HeadlessMainWindow : public kit::MessageTarget, public core::MessageBoxHost {
 public:
  // `quit` ends the UI loop.
  explicit HeadlessMainWindow(std::function<void()> quit) : quit_(std::move(quit)) {}

  std::int64_t HandleMessage(std::uint32_t message, std::int64_t wParam,
                             std::int64_t lParam) override;
  void ShowMessageBox(core::MessageBoxRequest request) override;

 private:
  std::function<void()> quit_;
};

}  // namespace app
