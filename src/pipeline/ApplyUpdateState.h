// ApplyUpdateState: moves the downloaded files into place and replaces the map last.
#pragma once

#include <string>

#include "core/State.h"

namespace pipeline {

// Launcher files in use while the launcher runs (the executable, the browser's files, the
// fonts): they wait in the update folder for the replace mode instead of being moved.
bool WaitsForReplaceMode(const std::string& key);

class ApplyUpdateState : public core::State {
 public:
  explicit ApplyUpdateState(int runMode) : core::State(runMode) {}
  int Kind() const override { return core::kApplyUpdate; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State*) override {}

 private:
  void ApplyGame();
  void ApplyLauncher();
};

}  // namespace pipeline
