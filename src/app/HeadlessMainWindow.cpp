#include "app/HeadlessMainWindow.h"

#include "core/Messages.h"

namespace app {

namespace {

bool PipelineBusy() { return core::IsBusyKind(core::LauncherCore::Instance().currentKind.load()); }

// The pre-download downloads: transfer news belongs to its page.
bool PredownloadTransfers() { return core::LauncherCore::Instance().predownloadStage.load() == 3; }

}  // namespace

bool HeadlessMainWindow::PredownloadPaused() const {
  return PipelineBusy() || paused_ || pageStatus_ < 0;
}

int HeadlessMainWindow::PredownloadStatus() const {
  switch (page_) {
    case 1: return 1;
    case 2: return PredownloadPaused() ? 2 : 3;
    case 3: return 4;
    default: return 0;
  }
}

std::int64_t HeadlessMainWindow::HandleMessage(std::uint32_t message, std::int64_t wParam,
                                               std::int64_t lParam) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  switch (message) {
    case core::WM_SHOW_LAUNCHER: {
      if (wParam != 1) break;
      const int kind = core.currentKind.load();
      const bool idle = kind == core::kNoState ||
                        (core.currentMode.load() != 0 && !core::IsBusyKind(kind));
      if (idle) core.StartGamePipeline(lParam == 1);
      break;
    }
    case core::WM_EXIT_LAUNCHER:
      if (quit_) quit_();
      break;
    case core::WM_GAME_WINDOW:
      core.gameWindow = static_cast<platform::ConnectionId>(lParam);
      break;
    case core::WM_PREDLC_PAGE:
      if (wParam >= 0 && wParam <= 3) page_ = static_cast<int>(wParam);
      if (page_ == 2) {
        pageStatus_ = savedStatus_ = lParam;
        if (lParam < 0) seconds_ = speed_ = 0;
        paused_ = false;  // the page follows a new batch or a stop, both of which end a pause
      }
      break;
    case core::WM_DOWNLOAD_PROGRESS:
      if (PredownloadTransfers() && page_ == 2) {
        total_ = wParam;
        done_ = lParam;
      }
      break;
    case core::WM_DOWNLOAD_SPEED:
      if (PredownloadTransfers() && page_ == 2) {
        seconds_ = wParam;
        speed_ = lParam;
      }
      break;
    case core::WM_DOWNLOAD_PAUSED:
      paused_ = lParam == 1;
      if (PredownloadTransfers() && page_ == 2) {
        core.predownloadUserPaused = paused_;
        if (paused_) {
          savedStatus_ = pageStatus_;
          pageStatus_ = -1;
        } else {
          pageStatus_ = savedStatus_;
        }
        core.NotifyGame(core::WM_PREDLC_STATUS, 0, paused_ ? 2 : 3);
      }
      break;
    case core::WM_GAME_ASK_PREDLC:
      core.NotifyGame(core::WM_PREDLC_STATUS, 0, PredownloadStatus());
      break;
    case core::WM_GAME_ASK_PROGRESS:
      if (page_ == 2) {
        core.NotifyGame(core::WM_PREDLC_PROGRESS, total_, done_);
      } else {
        core.NotifyGame(core::WM_PREDLC_PROGRESS, 0, 0);
      }
      break;
    case core::WM_GAME_ASK_SPEED:
      if (page_ == 2 && !PredownloadPaused()) {
        core.NotifyGame(core::WM_PREDLC_SPEED, seconds_, speed_);
      } else {
        core.NotifyGame(core::WM_PREDLC_SPEED, 0, 0);
      }
      break;
    default:
      break;
  }
  return 0;
}

void HeadlessMainWindow::ShowMessageBox(core::MessageBoxRequest request) {
  if (request.completion) request.completion(0);
}

}  // namespace app
