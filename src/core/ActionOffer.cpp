/*
 * Derives from the core's state the one action to offer, and starts it on request. The offer and
 * the start share the same offline test, so offline play takes precedence in both.
 */
#include "core/ActionOffer.h"

#include "core/LauncherCore.h"
#include "core/State.h"

namespace core {

bool OfflinePlayOffered() {
  const LauncherCore& core = LauncherCore::Instance();
  const int kind = core.Snapshot().currentKind.load();
  // Only a busy run in game mode holds back the offline offer; a busy run in another mode does
  // not.
  const bool gameRun =
      kind != kNoState && core.Snapshot().currentMode.load() == kGameMode && IsBusyKind(kind);
  return core.Offline().Offered() && !gameRun;
}

ActionModel CurrentActionModel() {
  const LauncherCore& core = LauncherCore::Instance();
  const int kind = core.Snapshot().currentKind.load();
  const bool gameMode = kind == kNoState || core.Snapshot().currentMode.load() == kGameMode;
  const bool busy = IsBusyKind(kind);
  // The range test depends on the order of the kinds: kPrepare, kCheckVersion and those between
  // show the check page.
  const AssetPage busyPage =
      kind >= kPrepare && kind <= kCheckVersion ? kAssetPageCheck : kAssetPageDownload;
  ActionModel model;
  if (OfflinePlayOffered()) {
    // Does not return, so a running game still replaces the offer below.
    model = {ActionOffer::kOfflinePlay, kAssetPageOffline};
  } else if (!gameMode) {
    return {ActionOffer::kLauncherBusy, busyPage};
  } else if (busy) {
    return {ActionOffer::kBusy, busyPage};
  } else if (const bool unfinished = core.HasTmpGameVersionMap();
             unfinished || core.IsGameInstalled("")) {
    // Unfinished work wins: with a temporary version map, the offer is kContinue even if an update
    // is pending.
    model.offer = unfinished                    ? ActionOffer::kContinue
                  : core.HasPendingGameUpdate() ? ActionOffer::kUpdate
                                                : ActionOffer::kPlay;
  } else {
    return {ActionOffer::kInstall, kAssetPageSetup};
  }
  // While the game runs, an update found meanwhile is offered once it has ended.
  if (core.Game().Running()) model.offer = ActionOffer::kGameRunning;
  return model;
}

void StartGameForClient(bool play) {
  LauncherCore& core = LauncherCore::Instance();
  if (play && OfflinePlayOffered()) {
    core.PlayOffline();
    return;
  }
  const int kind = core.Snapshot().currentKind.load();
  // A finished kind counts as idle only in game mode; one from another mode still blocks the
  // start.
  const bool idle =
      kind == kNoState || (core.Snapshot().currentMode.load() == kGameMode && !IsBusyKind(kind));
  if (idle) core.StartGamePipeline(play);
}

}  // namespace core
