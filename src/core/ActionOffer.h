// What the main window's action button offers, decided from the state the worker publishes:
// the current state's kind and mode, the offline offer, the game the launcher started, and
// the game folder. The windows draw it; nothing reads the button's label to learn it.
// Any thread (it reads only published values and the game folder).
#pragma once

#include "core/Messages.h"

namespace core {

enum class ActionOffer : int {
  kLauncherBusy,  // the launcher checks or updates its own files: disabled, label kept
  kBusy,          // the game pipeline checks, downloads or applies: disabled
  kInstall,       // no game in the folder: install it (the install-location page)
  kContinue,      // an update stopped short: continue it
  kUpdate,        // a newer game version is published: update
  kPlay,          // start the game, after the game pipeline's check
  kOfflinePlay,   // the publisher is silent: start the installed game as it is
  kGameRunning,   // the game the launcher started runs: bring it to the front
  kPaused,        // the game's download is paused (set by the window): nothing to do
};

struct ActionModel {
  ActionOffer offer = ActionOffer::kBusy;
  AssetPage page = kAssetPageEmpty;  // what the asset panel shows beside the button
};

ActionModel CurrentActionModel();

// Whether the installed game may start as it is now: the publisher is silent and no game
// pipeline run is under way (the launcher's own check may be waiting).
bool OfflinePlayOffered();

// A program on the desktop asked for the game pipeline (WM_SHOW_LAUNCHER with wParam 1): it
// starts when the pipeline is idle; asked to play while offline play is offered, the installed
// game starts as it is, as the action button would start it.
void StartGameForClient(bool play);

}  // namespace core
