// The pre-download as the worker last announced it: the panel page it selected, that page's
// status, and the figures of the transfers while the page shows them. The worker keeps it as
// its news go out (LauncherCore::NotifyUi) and answers the game's questions from it, so no
// window has to keep its own copy. Written on the worker thread; read by any thread under
// the lock, which keeps the figures of one moment together.
#pragma once

#include <cstdint>
#include <mutex>

namespace core {

// One message for the game: the message number and its two parameters.
struct GameMessage {
  std::uint32_t message = 0;
  std::int64_t wParam = 0;
  std::int64_t lParam = 0;
};

class PreDownloadStatus {
 public:
  // A notification on its way to the UI. `transfers`: the pre-download is in its transfer
  // stage, so the transfer engine's news are its own.
  void Observe(std::uint32_t message, std::int64_t wParam, std::int64_t lParam, bool transfers);
  // The WM_PREDLC_STATUS value (PreDlcGameStatus). `held`: the pipeline is busy or the
  // transfer engine is paused.
  int GameStatus(bool held) const;
  // The answer to the game's question (WM_GAME_ASK_PREDLC, _PROGRESS or _SPEED); false for
  // any other message.
  bool Answer(std::uint32_t question, bool held, GameMessage& answer) const;
  // The panel page shown (PreDlcPage, 0 to 3).
  int Page() const;
  // Forgets everything (no page, no figures).
  void Reset();

 private:
  bool HeldLocked(bool held) const;
  mutable std::mutex mutex_;
  int page_ = 0;                  // PreDlcPage
  std::int64_t pageStatus_ = 0;   // PreDlcPageStatus of the download page
  std::int64_t savedStatus_ = 0;  // its status before a pause
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
  std::int64_t seconds_ = 0;
  std::int64_t speed_ = 0;
};

}  // namespace core
