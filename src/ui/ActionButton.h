// How the main window's action button draws each of its offers (core::ActionOffer) and what a
// press does: the command and the three usage events that follow it. The install-location
// dialog's confirm reports as the "install" press. UI thread.
#pragma once

#include <string>

#include "core/ActionOffer.h"
#include "core/TelemetryReports.h"

namespace ui {

// What a press starts.
enum class ActionCommand : int {
  kNone,         // nothing (the button waits, or the download page resumes)
  kPipeline,     // StartGamePipeline with the row's play flag
  kPlayOffline,  // the installed game as it is (the publisher is silent)
  kPlayAgain,    // the game that runs has no window to raise: play as the launcher now can
};

struct ActionRow {
  core::ActionOffer offer;
  const char* textKey;        // the button's text key; null keeps the one it shows
  bool enabled;               // the button takes presses
  ActionCommand command;      // what a press starts
  bool play;                  // StartGamePipeline's play flag
  bool createGameFolder;      // the game folder is made first (a first installation)
  core::PlayerAction action;  // the usage events the press sends
};

const ActionRow& RowOf(core::ActionOffer offer);
const ActionRow& InstallActionRow();
// The command of the row.
void RunAction(const ActionRow& row);
// The three usage events of the row, in their order.
void ReportAction(const ActionRow& row);

}  // namespace ui
