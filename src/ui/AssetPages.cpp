#include "ui/AssetPages.h"

#include <cstdio>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "kit/Box.h"
#include "kit/WindowBase.h"
#include "kit/XmlBuilder.h"
#include "loop/ThreadRegistry.h"
#include "transfer/HttpDownloader.h"
#include "ui/ActionButton.h"
#include "ui/SetupPathForm.h"
#include "ui/UiText.h"
#include "util/PathText.h"

namespace ui {

std::unique_ptr<TabAsset> MakeAssetPage(int index, std::string& error) {
  std::unique_ptr<TabAsset> page;
  switch (index) {
    case core::kAssetPageSetup:
      page = std::make_unique<TabAssetSetup>();
      break;
    case core::kAssetPageDownload:
      page = std::make_unique<TabAssetDownload>();
      break;
    case core::kAssetPageCheck:
      page = std::make_unique<TabAssetCheck>();
      break;
    case core::kAssetPageOffline:
      page = std::make_unique<TabAssetOffline>();
      break;
    default:
      page = std::make_unique<TabAsset>();
      break;
  }
  std::string failure;
  if (!kit::XmlBuilder().FillBox(*page, page->SkinFile(), true, failure) && error.empty())
    error = failure;
  return page;
}

// --- TabAssetSetup ---

void TabAssetSetup::Bind() {
  path_ = FindByName("text_set_path");
  if (path_) path_->SetText(core::LauncherCore::Instance().User().userSettings.gamePath);
  // The folder icon and the text beside it both open the dialog: players click the words.
  for (const char* name : {"btn_set_path", "btn_set_path_text"}) {
    if (kit::Control* button = FindByName(name)) {
      button->AttachEvent(kit::EventType::kClick, [this](const kit::Event&) {
        OpenSetupPath();
        return false;
      });
    }
  }
}

void TabAssetSetup::Refresh() {
  if (path_) path_->SetText(core::LauncherCore::Instance().User().userSettings.gamePath);
}

void TabAssetSetup::OpenSetupPath() {
  OpenDialog(new SetupPathForm, window(), [](int answer) {
    if (answer == 0) return;
    // The pipeline starts without play, as a continued installation does: the player chose a
    // folder, not to start the game once it is there. The events are the install press's.
    ActionRow install = InstallActionRow();
    install.play = false;
    RunAction(install);
    ReportAction(install);
  });
}

// --- TabAssetDownload ---

namespace {

// Right to left a row reads from the right: its children in the opposite order, the margins
// of each mirrored (the time left keeps its distance from the bar's end, now at the left), and
// a row without a spacer of its own pushed to the right end.
void MirrorRow(kit::Box* row, bool hasSpacer) {
  if (!row) return;
  for (int i = 0; i + 1 < row->Count(); ++i) row->MoveChild(row->Count() - 1, i);
  for (int i = 0; i < row->Count(); ++i) {
    kit::Control* child = row->ItemAt(i);
    const QMargins margin = child->margin();
    child->SetMargin({margin.right(), margin.top(), margin.left(), margin.bottom()});
  }
  if (!hasSpacer) row->AddAt(std::make_unique<kit::Control>(), 0);
}

}  // namespace

void TabAssetDownload::Bind() {
  info_ = FindByName("text_download_info");
  time_ = FindByName("text_download_time");
  speed_ = FindByName("text_download_speed");
  progress_ = dynamic_cast<kit::Progress*>(FindByName("progress"));
  control_ = FindByName("btn_download_ctrl");
  if (IsArabic()) {
    // The figures' row (info, time left) and the bar's row (bar, pause) read from the right.
    if (info_) MirrorRow(info_->parent(), true);
    if (control_) MirrorRow(control_->parent(), false);
    if (progress_) progress_->SetFromRight(true);
  }
  for (kit::Control* label : {info_, time_, speed_}) {
    if (label) label->SetText("");
  }
  if (progress_) progress_->SetValue(0);
  if (control_) {
    control_->AttachEvent(kit::EventType::kClick, [this](const kit::Event&) {
      control_->SetEnabled(false);
      kit::PostTask(kit::kWorkerThread, [] { transfer::HttpDownloader::Instance().TogglePause(); });
      return false;
    });
  }
}

void TabAssetDownload::Unbind() {
  info_ = time_ = speed_ = control_ = nullptr;
  progress_ = nullptr;
}

void TabAssetDownload::Refresh() {
  if (info_) info_->SetText(" ");
  if (speed_) speed_->SetText("");
  if (time_) time_->SetText(ui::Text("STRING_RESOURCE_WAITING"));
}

void TabAssetDownload::ShowDownloadProgress(std::int64_t total, std::int64_t done) {
  if (total < done) return;
  const float fraction = total < 1 ? 1.0f : static_cast<float>(done) / static_cast<float>(total);
  std::string percent = PercentText(fraction * 100.0) + " (" +
                        FormatByteSize(static_cast<std::uint64_t>(done)) + "/" +
                        FormatByteSize(static_cast<std::uint64_t>(total)) + ")";
  // Inside an Arabic sentence the figures stay one left-to-right run: the bidirectional
  // order would otherwise put the percent sign before the number and move the blanks.
  if (IsArabic()) percent = "\u2066" + percent + "\u2069";
  const core::LauncherCore& core = core::LauncherCore::Instance();
  const bool game = core.Snapshot().currentKind.load() == core::kNoState ||
                    core.Snapshot().currentMode.load() == core::kGameMode;
  if (info_)
    info_->SetText(
        FormatKey(game ? "STRING_DOWNLOAD_ASSET" : "STRING_DOWNLOAD_LAUNCHER", {percent}));
  if (progress_) progress_->SetValue(static_cast<int>(fraction * 100.0f));
}

void TabAssetDownload::ShowDownloadSpeed(std::int64_t seconds, std::int64_t bytesPerSecond) {
  const auto speed = static_cast<std::uint32_t>(bytesPerSecond);
  if (speed_) speed_->SetText(FormatKey("STRING_DOWNLOAD_SPEED", {FormatByteSize(speed)}));
  if (!time_) return;
  // No speed measured yet (or none since a resume): an estimate of 00:00:00 would mislead.
  time_->SetText(speed == 0 ? ui::Text("STRING_DOWNLOAD_TIME_CALCULATING")
                            : FormatKey("STRING_DOWNLOAD_TIME", {util::FormatDuration(seconds)}));
}

void TabAssetDownload::ShowDownloadPaused(bool paused) {
  if (!control_) return;
  control_->SetEnabled(true);
  ApplyClass(*control_, paused ? "btn_continue" : "btn_pause");
  if (paused && speed_) speed_->SetText(FormatKey("STRING_DOWNLOAD_SPEED", {"0.00KB"}));
  // While paused the estimate means nothing: the player reads that the download waits for
  // them and how to go on; after the resume the next speed measured brings a new estimate.
  if (time_)
    time_->SetText(
        ui::Text(paused ? "STRING_DOWNLOAD_PAUSED_TIP" : "STRING_DOWNLOAD_TIME_CALCULATING"));
}

// --- TabAssetCheck ---

void TabAssetCheck::Bind() {
  text_ = FindByName("text_check_asset");
  progress_ = dynamic_cast<kit::Progress*>(FindByName("progress"));
  if (IsArabic()) {
    if (text_) MirrorRow(text_->parent(), false);
    if (progress_) progress_->SetFromRight(true);
    // The row is wider than the bar: it ends where the bar ends, as it starts there left to
    // right.
    if (text_ && progress_) text_->parent()->SetWidth(progress_->width());
  }
  if (text_) text_->SetText("");
  if (progress_) progress_->SetValue(0);
}

void TabAssetCheck::Unbind() {
  text_ = nullptr;
  progress_ = nullptr;
}

void TabAssetCheck::ShowCheckProgress(std::int64_t counter, std::int64_t percent) {
  if (text_) {
    char buffer[32] = "";
    if (counter != 0)
      std::snprintf(buffer, sizeof buffer, "(%d/%d)", static_cast<int>(counter & 0xFFFF),
                    static_cast<int>((counter >> 16) & 0xFFFF));
    text_->SetText(buffer);
  }
  if (progress_) progress_->SetValue(static_cast<int>(percent));
}

// --- TabAssetOffline ---

void TabAssetOffline::Bind() {
  text_ = FindByName("text_offline");
  // Right to left the notice starts where the bar of the other pages ends.
  if (text_ && IsArabic()) MirrorRow(text_->parent(), true);
}

}  // namespace ui
