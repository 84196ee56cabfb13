/*
 * Turns the stream of UI notifications into a small record and answers the game from it. Observe
 * writes the page, its status and the transfer figures; GameStatus, Answer and Page read them, and
 * Reset puts them back to zero. Every public method takes the mutex itself, so none may be called
 * with it already held.
 */
#include "core/PreDownloadStatus.h"

#include "core/Messages.h"

namespace core {

void PreDownloadStatus::Observe(std::uint32_t message, std::int64_t wParam, std::int64_t lParam,
                                bool transfers) {
  std::lock_guard lock(mutex_);
  switch (message) {
    case WM_PREDLC_PAGE:
      if (wParam >= kPreDlcPageEmpty && wParam <= kPreDlcPageFinish)
        page_ = static_cast<int>(wParam);
      if (page_ == kPreDlcPageDownload) {
        // Both copies are set, so a later resume restores this status and not one from before it.
        pageStatus_ = savedStatus_ = lParam;
        // A held page shows no speed until the transfers report again.
        if (lParam < 0) seconds_ = speed_ = 0;
      }
      break;
    case WM_DOWNLOAD_PROGRESS:
      // Progress news of other downloads comes through here too; without this test it would
      // overwrite the pre-download's figures.
      if (transfers && page_ == kPreDlcPageDownload) {
        total_ = wParam;
        done_ = lParam;
      }
      break;
    case WM_DOWNLOAD_SPEED:
      if (transfers && page_ == kPreDlcPageDownload) {
        seconds_ = wParam;
        speed_ = lParam;
      }
      break;
    case WM_DOWNLOAD_PAUSED:
      if (transfers && page_ == kPreDlcPageDownload) {
        if (lParam == 1) {
          savedStatus_ = pageStatus_;
          pageStatus_ = kPreDlcPagePaused;
        } else {
          pageStatus_ = savedStatus_;
        }
      }
      break;
    default:
      break;
  }
}

// Takes no lock: the caller must already hold mutex_, which cannot be locked twice by one thread.
bool PreDownloadStatus::HeldLocked(bool held) const { return held || pageStatus_ < 0; }

int PreDownloadStatus::GameStatus(bool held) const {
  std::lock_guard lock(mutex_);
  switch (page_) {
    case kPreDlcPageBefore:
      return kPreDlcGameOffered;
    case kPreDlcPageDownload:
      return HeldLocked(held) ? kPreDlcGamePaused : kPreDlcGameDownloading;
    case kPreDlcPageFinish:
      return kPreDlcGameFinished;
    default:
      return kPreDlcGameNone;
  }
}

bool PreDownloadStatus::Answer(std::uint32_t question, bool held, GameMessage& answer) const {
  switch (question) {
    case WM_GAME_ASK_PREDLC:
      // GameStatus locks for itself, so this case must not take the mutex first.
      answer = {WM_PREDLC_STATUS, 0, GameStatus(held)};
      return true;
    case WM_GAME_ASK_PROGRESS: {
      std::lock_guard lock(mutex_);
      const bool shown = page_ == kPreDlcPageDownload;
      answer = {WM_PREDLC_PROGRESS, shown ? total_ : 0, shown ? done_ : 0};
      return true;
    }
    case WM_GAME_ASK_SPEED: {
      std::lock_guard lock(mutex_);
      // A hold zeroes only the speed. With total_ 500 and done_ 200, a held download still answers
      // 500 and 200 to the progress question, but 0 and 0 here.
      const bool moving = page_ == kPreDlcPageDownload && !HeldLocked(held);
      answer = {WM_PREDLC_SPEED, moving ? seconds_ : 0, moving ? speed_ : 0};
      return true;
    }
    default:
      return false;
  }
}

int PreDownloadStatus::Page() const {
  std::lock_guard lock(mutex_);
  return page_;
}

void PreDownloadStatus::Reset() {
  std::lock_guard lock(mutex_);
  page_ = 0;
  pageStatus_ = savedStatus_ = total_ = done_ = seconds_ = speed_ = 0;
}

}  // namespace core
