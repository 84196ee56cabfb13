// What the main window's action button does for each of its text keys: the pipeline command
// and the three usage events that follow it. The install-location dialog's confirm reports as
// the "install" press. UI thread.
#pragma once

#include <string>

#include "core/TelemetryReports.h"

namespace ui {

struct ActionRow {
  const char* textKey;        // the button's text key
  bool play;                  // StartGamePipeline's play flag
  bool createGameFolder;      // the game folder is made first (a first installation)
  core::PlayerAction action;  // the usage events the press sends
};

// The row of a text key; null for keys that do nothing ("STRING_DLC_PAUSED").
const ActionRow* FindActionRow(const std::string& textKey);
const ActionRow& InstallActionRow();
// The command of the row.
void RunAction(const ActionRow& row);
// The three usage events of the row, in their order.
void ReportAction(const ActionRow& row);

}  // namespace ui
