#include "app/HeadlessMainWindow.h"

#include "app/Messages.h"

namespace app {

std::int64_t HeadlessMainWindow::HandleMessage(std::uint32_t message, std::int64_t wParam,
                                               std::int64_t lParam) {
  LauncherCore& core = LauncherCore::Instance();
  switch (message) {
    case WM_SHOW_LAUNCHER: {
      if (wParam != 1) break;
      const int kind = core.currentKind.load();
      const bool idle = kind == pipeline::kNoState ||
                        (core.currentMode.load() != 0 && !pipeline::IsBusyKind(kind));
      if (idle) core.StartGamePipeline(lParam == 1);
      break;
    }
    case WM_EXIT_LAUNCHER:
      if (quit_) quit_();
      break;
    case WM_GAME_WINDOW:
      core.gameWindow = static_cast<platform::ConnectionId>(lParam);
      break;
    case WM_GAME_ASK_PREDLC:
      core.NotifyGame(WM_PREDLC_STATUS, 0, 0);
      break;
    case WM_GAME_ASK_PROGRESS:
      core.NotifyGame(WM_PREDLC_PROGRESS, 0, 0);
      break;
    case WM_GAME_ASK_SPEED:
      core.NotifyGame(WM_PREDLC_SPEED, 0, 0);
      break;
    default:
      break;
  }
  return 0;
}

void HeadlessMainWindow::ShowMessageBox(MessageBoxRequest request) {
  if (request.completion) request.completion(0);
}

}  // namespace app
