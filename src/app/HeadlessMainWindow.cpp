#include "app/HeadlessMainWindow.h"

#include "core/ActionOffer.h"
#include "core/Messages.h"

namespace app {

namespace {

bool PipelineBusy() { return core::IsBusyKind(core::LauncherCore::Instance().currentKind.load()); }

// The pre-download downloads: transfer news belongs to its page.
bool PredownloadTransfers() {
  return core::LauncherCore::Instance().predownloadStage.load() ==
         core::PreDownloadStage::kDownloading;
}

}  // namespace

bool HeadlessMainWindow::PredownloadPaused() const {
  return PipelineBusy() || paused_ || pageStatus_ < 0;
}

int HeadlessMainWindow::PredownloadStatus() const {
  switch (page_) {
    case core::kPreDlcPageBefore:
      return core::kPreDlcGameOffered;
    case core::kPreDlcPageDownload:
      return PredownloadPaused() ? core::kPreDlcGamePaused : core::kPreDlcGameDownloading;
    case core::kPreDlcPageFinish:
      return core::kPreDlcGameFinished;
    default:
      return core::kPreDlcGameNone;
  }
}

std::int64_t HeadlessMainWindow::HandleMessage(std::uint32_t message, std::int64_t wParam,
                                               std::int64_t lParam) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  switch (message) {
    case core::WM_SHOW_LAUNCHER:
      if (wParam == 1) core::StartGameForClient(lParam == 1);
      break;
    case core::WM_EXIT_LAUNCHER:
      if (quit_) quit_();
      break;
    case core::WM_GAME_WINDOW:
      core.gameWindow = static_cast<platform::ConnectionId>(lParam);
      break;
    case core::WM_PREDLC_PAGE:
      if (wParam >= core::kPreDlcPageEmpty && wParam <= core::kPreDlcPageFinish)
        page_ = static_cast<int>(wParam);
      if (page_ == core::kPreDlcPageDownload) {
        pageStatus_ = savedStatus_ = lParam;
        if (lParam < 0) seconds_ = speed_ = 0;
        paused_ = false;  // the page follows a new batch or a stop, both of which end a pause
      }
      break;
    case core::WM_DOWNLOAD_PROGRESS:
      if (PredownloadTransfers() && page_ == core::kPreDlcPageDownload) {
        total_ = wParam;
        done_ = lParam;
      }
      break;
    case core::WM_DOWNLOAD_SPEED:
      if (PredownloadTransfers() && page_ == core::kPreDlcPageDownload) {
        seconds_ = wParam;
        speed_ = lParam;
      }
      break;
    case core::WM_DOWNLOAD_PAUSED:
      paused_ = lParam == 1;
      if (PredownloadTransfers() && page_ == core::kPreDlcPageDownload) {
        core.predownloadUserPaused = paused_;
        if (paused_) {
          savedStatus_ = pageStatus_;
          pageStatus_ = core::kPreDlcPagePaused;
        } else {
          pageStatus_ = savedStatus_;
        }
        core.NotifyGame(core::WM_PREDLC_STATUS, 0,
                        paused_ ? core::kPreDlcGamePaused : core::kPreDlcGameDownloading);
      }
      break;
    case core::WM_GAME_ASK_PREDLC:
      core.NotifyGame(core::WM_PREDLC_STATUS, 0, PredownloadStatus());
      break;
    case core::WM_GAME_ASK_PROGRESS:
      if (page_ == core::kPreDlcPageDownload) {
        core.NotifyGame(core::WM_PREDLC_PROGRESS, total_, done_);
      } else {
        core.NotifyGame(core::WM_PREDLC_PROGRESS, 0, 0);
      }
      break;
    case core::WM_GAME_ASK_SPEED:
      if (page_ == core::kPreDlcPageDownload && !PredownloadPaused()) {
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
