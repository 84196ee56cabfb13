/*
 * Base message handling for a run without windows: game requests reach the core, and the rest is
 * dropped with result 0.
 */
#include "app/HeadlessMainWindow.h"

#include "core/ActionOffer.h"
#include "core/Messages.h"

namespace app {

std::int64_t HeadlessMainWindow::HandleMessage(std::uint32_t message, std::int64_t wParam,
                                               std::int64_t lParam) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  switch (message) {
    case core::WM_SHOW_LAUNCHER:
      // A second start's hand-over sends wParam 0, which does nothing here; only 1 starts the
      // game.
      if (wParam == 1) core::StartGameForClient(lParam == 1);
      break;
    case core::WM_EXIT_LAUNCHER:
      if (quit_) quit_();
      break;
    case core::WM_GAME_WINDOW:
      core.SetGameWindow(static_cast<platform::ConnectionId>(lParam));
      break;
    case core::WM_GAME_ASK_PREDLC:
    case core::WM_GAME_ASK_PROGRESS:
    case core::WM_GAME_ASK_SPEED:
      core.AnswerGame(message);
      break;
    default:
      break;
  }
  return 0;
}

void HeadlessMainWindow::ShowMessageBox(core::MessageBoxRequest request) {
  // 0 means cancel, 1 confirm; a caller waiting on its completion still gets an answer.
  if (request.completion) request.completion(0);
}

}  // namespace app
