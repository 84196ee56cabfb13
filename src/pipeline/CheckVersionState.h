// CheckVersionState: compares the local and the remote map and decides what is to be
// downloaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/State.h"
#include "core/VersionSlots.h"
#include "transfer/DigestStage.h"

namespace pipeline {

class CheckVersionState : public core::State {
 public:
  explicit CheckVersionState(int runMode) : core::State(runMode) {}
  int Kind() const override { return core::kCheckVersion; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State*) override {
    removedFiles.clear();
    placedChecks.clear();
  }

  core::VersionSlot localSlot = core::VersionSlot::kLocalLauncher;
  core::VersionSlot remoteSlot = core::VersionSlot::kRemoteLauncher;
  core::VersionSlot updateSlot = core::VersionSlot::kUpdateLauncher;
  std::string tmpMapPath;
  std::string mapPath;
  std::vector<std::string> removedFiles;

 private:
  // A file of the plan that the game folder may hold already with the new content, and its
  // digest, computed on the digest stage's threads.
  struct PlacedCheck {
    std::string key;
    std::int64_t size = 0;
    transfer::DigestJob digest;
  };
  // Game mode: starts the digests of the files an earlier apply moved in, as far as the
  // apply list or an unfinished run tells of them.
  void CheckPlacedFiles();
  // True once every digest is in; the files found with the new size and MD5 leave the plan.
  bool TakePlacedFiles();
  // Shows how far the digests of the files in place have come, when that moved on.
  void ShowPlacedProgress();

  std::vector<PlacedCheck> placedChecks;
  int placedPercent = -1;  // the progress last shown
};

}  // namespace pipeline
