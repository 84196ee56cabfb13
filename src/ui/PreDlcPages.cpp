/*
 * Creates the pre-download pages and drives the offer page and the download page. MakePreDlcPage
 * only builds a page from its skin; Bind has to follow to find the controls and attach the
 * handlers, and Unbind lets go of them. A press on the offer page starts the pre-download, after a
 * confirmation if none was begun; on the download page it toggles the running transfer or starts
 * again. Presses that act disable the button, and Refresh or ShowDownloadPaused enables it again.
 */
#include "ui/PreDlcPages.h"

#include <cstdio>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "kit/WindowBase.h"
#include "kit/XmlBuilder.h"
#include "loop/ThreadRegistry.h"
#include "transfer/HttpDownloader.h"
#include "ui/PreDlcForm.h"
#include "ui/UiText.h"
#include "util/PathText.h"

namespace ui {

namespace {

void ShowOccupied() {
  core::LauncherCore::Instance().ShowMessage(
      nullptr, "STRING_ERROR_NOTICE", "STRING_ERROR_DLC_OCCUPIED", "", "STRING_CONFIRM", nullptr);
}

void StartPreDownload() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  // The request is marked before the start, so it already stands while StartPreDownload runs.
  core.Asks().predownloadRequested = true;
  core.StartPreDownload();
}

}  // namespace

std::unique_ptr<TabPreDlc> MakePreDlcPage(int index, std::string& error) {
  std::unique_ptr<TabPreDlc> page;
  switch (index) {
    case core::kPreDlcPageBefore:
      page = std::make_unique<TabPreDlcBefore>();
      break;
    case core::kPreDlcPageDownload:
      page = std::make_unique<TabPreDlcDownload>();
      break;
    case core::kPreDlcPageFinish:
      page = std::make_unique<TabPreDlcFinish>();
      break;
    default:
      page = std::make_unique<TabPreDlc>();
      break;
  }
  std::string failure;
  // The page is returned even when its skin fails, and an error the caller already holds is kept,
  // so the first failure is the one reported.
  if (!kit::XmlBuilder().FillBox(*page, page->SkinFile(), true, failure) && error.empty())
    error = failure;
  return page;
}

// --- TabPreDlcBefore ---

void TabPreDlcBefore::Bind() {
  info_ = FindByName("text_info");
  control_ = FindByName("btn_download_ctrl");
  if (control_) {
    control_->AttachEvent(kit::EventType::kClick, [this](const kit::Event&) {
      Press();
      return false;
    });
  }
  // Comes last because it draws on the controls found above.
  Refresh(0);
}

void TabPreDlcBefore::Unbind() { info_ = control_ = nullptr; }

void TabPreDlcBefore::Refresh(int /*status*/) {
  const bool begun = core::LauncherCore::Instance().HasTmpPredownloadMap();
  if (control_) {
    control_->SetEnabled(true);
    ApplyClass(*control_, begun ? "btn_continue_predlc" : "btn_download_predlc");
  }
  if (info_) info_->SetTextId(begun ? "STRING_PREDLC_CONTINUE" : "STRING_PREDLC_BEFORE");
}

void TabPreDlcBefore::Press() {
  if (PipelineBusy()) {
    ShowOccupied();
    return;
  }
  // A pre-download already begun was confirmed before, so it continues without the dialog.
  if (core::LauncherCore::Instance().HasTmpPredownloadMap()) {
    if (control_) control_->SetEnabled(false);
    StartPreDownload();
    return;
  }
  // The page may be gone when the answer comes.
  OpenDialog(new PreDlcForm, window(), [weak = GetWeakFlag(), this](int answer) {
    if (answer == 0) return;
    // The pipeline may have become busy while the dialog was open, so the check from the press is
    // repeated.
    if (PipelineBusy()) {
      ShowOccupied();
      return;
    }
    // Only the button belongs to the page; the start below goes through the core and takes place
    // even if the page is gone.
    if (!weak.expired() && control_) control_->SetEnabled(false);
    StartPreDownload();
    core::ReportLauncherStep("", "", "", "", "pre_install", false);
  });
}

// --- TabPreDlcDownload ---

// The downloader's own flag: a cancel clears it without a message, so no copy kept from the
// pause messages could tell.
bool TabPreDlcDownload::TransfersPaused() { return transfer::HttpDownloader::Instance().Paused(); }

// Any one of the three reasons is enough; Refresh then offers to continue, and TickTitle leaves
// the title alone.
bool TabPreDlcDownload::Held() const {
  return PipelineBusy() || TransfersPaused() || pageStatus_ < 0;
}

void TabPreDlcDownload::Bind() {
  title_ = FindByName("text_title");
  info_ = FindByName("text_info");
  progress_ = dynamic_cast<kit::Progress*>(FindByName("progress"));
  if (progress_ && IsArabic()) progress_->SetFromRight(true);
  control_ = FindByName("btn_download_ctrl");
  hint_ = FindByName("box_hint");
  if (title_) title_->SetText(ui::Text("STRING_CHECK_ASSET"));
  if (info_) info_->SetText("");
  if (progress_) progress_->SetValue(0);
  if (control_) {
    control_->AttachEvent(kit::EventType::kClick, [this](const kit::Event&) {
      Press();
      return false;
    });
  }
  if (hint_) {
    hint_->AttachEvent(kit::EventType::kMouseHover, [this](const kit::Event&) {
      if (!popup_ && window()) {
        // Subtracting the client area's corner makes the anchor relative to that area, as
        // ShowPopup expects.
        const QPoint anchor =
            window()->ToWidget(hint_->rect()).topLeft() - window()->ClientRect().topLeft();
        popup_ = PreDlcPopupForm::ShowPopup(anchor, sizeText_, timeText_, speedText_);
      }
      return true;
    });
    hint_->AttachEvent(kit::EventType::kMouseLeave, [this](const kit::Event&) {
      ClosePopup();
      return true;
    });
  }
}

void TabPreDlcDownload::ClosePopup() {
  if (popup_) popup_->Close(1);
  // Forgotten at once, without waiting for the window to be destroyed, so the next hover can open
  // a new popup.
  popup_ = nullptr;
}

void TabPreDlcDownload::Unbind() {
  ClosePopup();
  title_ = info_ = control_ = hint_ = nullptr;
  progress_ = nullptr;
  pageStatus_ = savedStatus_ = dots_ = 0;
}

void TabPreDlcDownload::ResetPopupTexts() {
  speedText_ = "0KB/S";
  // The texts are kept in the members whether or not a popup is open, because the next popup
  // starts with them. The size is left as it was.
  timeText_ = "--:--:--";
  if (popup_) popup_->UpdatePopup(timeText_, speedText_);
}

void TabPreDlcDownload::ShowTitle(const std::string& dots) {
  // Status 0 is the check of the files; any other status reaching this point is titled as a
  // download.
  if (title_)
    title_->SetText(ui::Text(pageStatus_ != 0 ? "STRING_PREDLC_DOWNLOAD" : "STRING_CHECK_ASSET") +
                    dots);
}

void TabPreDlcDownload::Refresh(int status) {
  if (status < 0) ResetPopupTexts();
  // Must come before Held, which reads pageStatus_. Setting both also discards a status saved by
  // an earlier pause.
  pageStatus_ = savedStatus_ = status;
  if (control_) control_->SetEnabled(true);
  if (Held()) {
    if (control_) ApplyClass(*control_, "btn_continue_predlc");
    if (title_) title_->SetText(ui::Text("STRING_PREDLC_PAUSE"));
  } else {
    if (control_) ApplyClass(*control_, "btn_pause_predlc");
    ShowTitle("");
  }
}

void TabPreDlcDownload::Press() {
  if (PipelineBusy()) {
    ShowOccupied();
    return;
  }
  if (control_) control_->SetEnabled(false);
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (PredownloadTransfers()) {
    // The pause flag is written on the worker, so the toggle is posted there instead of being
    // called from the UI thread.
    kit::PostTask(kit::kWorkerThread, [] { transfer::HttpDownloader::Instance().TogglePause(); });
  } else {
    // The player's pause is lifted before the start, since this press asks to go on.
    core.Asks().predownloadUserPaused = false;
    StartPreDownload();
  }
}

// The worker has told the game and taken the player's pause over by now: the page only
// draws it.
void TabPreDlcDownload::ShowDownloadPaused(bool paused) {
  if (control_) control_->SetEnabled(true);
  if (paused) {
    if (control_) ApplyClass(*control_, "btn_continue_predlc");
    // The status is put aside for the resume: if the check (0) was paused, resuming brings back 0
    // and the check's title.
    savedStatus_ = pageStatus_;
    pageStatus_ = core::kPreDlcPagePaused;
    if (title_) title_->SetText(ui::Text("STRING_PREDLC_PAUSE"));
    ResetPopupTexts();
  } else {
    if (control_) ApplyClass(*control_, "btn_pause_predlc");
    pageStatus_ = savedStatus_;
    ShowTitle("");
  }
}

void TabPreDlcDownload::ShowDownloadProgress(std::int64_t total, std::int64_t done) {
  // A report with more done than the total is dropped and the last figures stay.
  if (total < done) return;
  // An empty total counts as complete and avoids a division by zero: 0 of 0 gives 100, 50 of 200
  // gives 25.
  const float percent =
      (total < 1 ? 1.0f : static_cast<float>(done) / static_cast<float>(total)) * 100.0f;
  if (info_) info_->SetText(WholePercentText(percent));
  // The bar takes whole percents, cut off rather than rounded: 1 of 3 gives 33.
  if (progress_) progress_->SetValue(static_cast<int>(percent));
  sizeText_ = "(" + FormatByteSize(static_cast<std::uint64_t>(done)) + "/" +
              FormatByteSize(static_cast<std::uint64_t>(total)) + ")";
  if (popup_) popup_->SetSize(sizeText_);
}

void TabPreDlcDownload::ShowDownloadSpeed(std::int64_t seconds, std::int64_t bytesPerSecond) {
  // Until a speed is measured there is no estimate to show.
  timeText_ =
      static_cast<std::uint32_t>(bytesPerSecond) == 0 ? "--:--:--" : util::FormatDuration(seconds);
  speedText_ = FormatByteSize(static_cast<std::uint32_t>(bytesPerSecond)) + "/S";
  if (popup_) popup_->UpdatePopup(timeText_, speedText_);
}

void TabPreDlcDownload::TickTitle() {
  // While held, the title shows the pause text, which the dots would overwrite.
  if (Held()) return;
  // From 0 the count runs 1, 2, 3 and back to 0, so every fourth tick shows no dots.
  dots_ = (dots_ + 1) % 4;
  ShowTitle(std::string(static_cast<std::size_t>(dots_), '.'));
}

}  // namespace ui
