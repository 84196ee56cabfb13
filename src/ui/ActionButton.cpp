#include "ui/ActionButton.h"

#include "core/LauncherCore.h"
#include "core/TelemetryReports.h"
#include "util/FileOps.h"

namespace ui {

namespace {

constexpr ActionRow kRows[] = {
    {"STRING_GET_GAME", true, true, core::PlayerAction::kInstall},
    {"STRING_START_GAME", true, false, core::PlayerAction::kPlay},
    {"STRING_DOWNLOAD_CONTINUE", false, false, core::PlayerAction::kContinue},
    {"STRING_UPDATE_GAME", false, false, core::PlayerAction::kUpdate},
};

}  // namespace

const ActionRow* FindActionRow(const std::string& textKey) {
  for (const ActionRow& row : kRows) {
    if (textKey == row.textKey) return &row;
  }
  return nullptr;
}

const ActionRow& InstallActionRow() { return kRows[0]; }

void RunAction(const ActionRow& row) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (row.createGameFolder) util::CreateFolderTree(core.User().userSettings.gamePath);
  core.StartGamePipeline(row.play);
}

void ReportAction(const ActionRow& row) { core::ReportPlayerAction(row.action); }

}  // namespace ui
