#include "ui/ActionButton.h"

#include "core/LauncherCore.h"
#include "core/TelemetryReports.h"
#include "util/FileOps.h"

namespace ui {

namespace {

using core::ActionOffer;
using core::PlayerAction;

// In the order of core::ActionOffer.
constexpr ActionRow kRows[] = {
    {ActionOffer::kLauncherBusy, nullptr, false, ActionCommand::kNone, false, false,
     PlayerAction::kPlay},
    {ActionOffer::kBusy, "STRING_START_GAME", false, ActionCommand::kNone, false, false,
     PlayerAction::kPlay},
    {ActionOffer::kInstall, "STRING_GET_GAME", true, ActionCommand::kPipeline, true, true,
     PlayerAction::kInstall},
    {ActionOffer::kContinue, "STRING_DOWNLOAD_CONTINUE", true, ActionCommand::kPipeline, false,
     false, PlayerAction::kContinue},
    {ActionOffer::kUpdate, "STRING_UPDATE_GAME", true, ActionCommand::kPipeline, false, false,
     PlayerAction::kUpdate},
    {ActionOffer::kPlay, "STRING_START_GAME", true, ActionCommand::kPipeline, true, false,
     PlayerAction::kPlay},
    {ActionOffer::kOfflinePlay, "STRING_START_GAME", true, ActionCommand::kPlayOffline, true, false,
     PlayerAction::kPlay},
    {ActionOffer::kGameRunning, "STRING_START_GAME", true, ActionCommand::kPlayAgain, true, false,
     PlayerAction::kPlay},
    {ActionOffer::kPaused, "STRING_DLC_PAUSED", false, ActionCommand::kNone, false, false,
     PlayerAction::kPlay},
};

}  // namespace

const ActionRow& RowOf(core::ActionOffer offer) {
  for (const ActionRow& row : kRows) {
    if (row.offer == offer) return row;
  }
  return kRows[0];
}

const ActionRow& InstallActionRow() { return RowOf(ActionOffer::kInstall); }

void RunAction(const ActionRow& row) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  switch (row.command) {
    case ActionCommand::kNone:
      return;
    case ActionCommand::kPipeline:
      if (row.createGameFolder) util::CreateFolderTree(core.User().userSettings.gamePath);
      core.StartGamePipeline(row.play);
      return;
    case ActionCommand::kPlayOffline:
      core.PlayOffline();
      return;
    case ActionCommand::kPlayAgain:
      if (core::OfflinePlayOffered())
        core.PlayOffline();
      else
        core.StartGamePipeline(true);
      return;
  }
}

void ReportAction(const ActionRow& row) {
  if (row.command != ActionCommand::kNone) core::ReportPlayerAction(row.action);
}

}  // namespace ui
