// The main window's stand-in where no windows are shown: it takes the notifications, keeps the
// game's window handle, follows the pre-download pages as the window's panel would and answers
// the game's questions from them, ends the UI loop on WM_EXIT_LAUNCHER and answers message
// boxes with their default (cancel). UI thread only.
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

 protected:
  // The pre-download page shown: 0 none, 1 offer, 2 downloading, 3 finished.
  int predownloadPage() const { return page_; }

 private:
  // The status the current pre-download page reports to the game.
  int PredownloadStatus() const;
  bool PredownloadPaused() const;
  std::function<void()> quit_;
  int page_ = 0;
  std::int64_t pageStatus_ = 0;
  std::int64_t savedStatus_ = 0;
  bool paused_ = false;
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
  std::int64_t seconds_ = 0;
  std::int64_t speed_ = 0;
};

}  // namespace app
