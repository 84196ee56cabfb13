// CheckVersionState: compares the local and the remote map and decides what is to be
// downloaded.
#pragma once

#include <string>
#include <vector>

#include "core/State.h"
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

  std::string localSlot;
  std::string remoteSlot;
  std::string updateSlot;
  std::string tmpMapPath;
  std::string mapPath;
  std::vector<std::string> removedFiles;

 private:
  // A file of the plan that the game folder may hold already with the new content, and its
  // digest, computed on the digest stage's threads.
  struct PlacedCheck {
    std::string key;
    transfer::DigestJob digest;
  };
  // Game mode: starts the digests of the files an earlier apply moved in, as far as the
  // apply list or an unfinished run tells of them.
  void CheckPlacedFiles();
  // True once every digest is in; the files found with the new size and MD5 leave the plan.
  bool TakePlacedFiles();

  std::vector<PlacedCheck> placedChecks;
};

}  // namespace pipeline
