// The pre-download panel's four pages in the main window's "tab_predlc": nothing (0), the
// offer (1), checking or downloading (2) and finished (3). Each also answers the game's
// question about the pre-download's status. UI thread only.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "kit/Progress.h"
#include "kit/VBox.h"
#include "loop/Task.h"
#include "ui/PreDlcPopupForm.h"

namespace ui {

// Weakly referable: a dialog's answer may come after the page was removed.
class TabPreDlc : public kit::VBox, public kit::SupportWeakCallback {
 public:
  virtual const char* SkinFile() const { return "main/tab_predlc_none.xml"; }
  virtual void Bind() {}
  virtual void Unbind() {}
  virtual void Refresh(int /*status*/) {}
};

class TabPreDlcBefore : public TabPreDlc {
 public:
  const char* SkinFile() const override { return "main/tab_predlc_before.xml"; }
  void Bind() override;
  void Unbind() override;
  void Refresh(int status) override;

 private:
  void Press();
  kit::Control* info_ = nullptr;
  kit::Control* control_ = nullptr;
};

class TabPreDlcDownload : public TabPreDlc {
 public:
  const char* SkinFile() const override { return "main/tab_predlc_download.xml"; }
  void Bind() override;
  void Unbind() override;
  void Refresh(int status) override;
  void ShowDownloadProgress(std::int64_t total, std::int64_t done);
  void ShowDownloadSpeed(std::int64_t seconds, std::int64_t bytesPerSecond);
  void ShowDownloadPaused(bool paused);
  // The title's dots move on every UI tick while the transfer runs.
  void TickTitle();
  void ClosePopup();

  int pageStatus() const { return pageStatus_; }
  // Paused by the player, held back by the pipeline, or blocked.
  bool Held() const;
  PreDlcPopupForm* popup() const { return popup_.data(); }
  // `paused` of the downloader, which the worker writes.
  static bool TransfersPaused();

 private:
  void Press();
  void ResetPopupTexts();
  void ShowTitle(const std::string& dots);
  kit::Control* title_ = nullptr;
  kit::Control* info_ = nullptr;
  kit::Progress* progress_ = nullptr;
  kit::Control* control_ = nullptr;
  kit::Control* hint_ = nullptr;
  int pageStatus_ = 0;
  int savedStatus_ = 0;
  std::string sizeText_ = "(--/--)", timeText_ = "--:--:--", speedText_ = "0KB/S";
  int dots_ = 0;
  QPointer<PreDlcPopupForm> popup_;
};

class TabPreDlcFinish : public TabPreDlc {
 public:
  const char* SkinFile() const override { return "main/tab_predlc_finish.xml"; }
};

std::unique_ptr<TabPreDlc> MakePreDlcPage(int index, std::string& error);

}  // namespace ui
