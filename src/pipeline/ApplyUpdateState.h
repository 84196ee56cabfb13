// ApplyUpdateState: moves the downloaded files into place and replaces the map last.
#pragma once

#include "core/State.h"

namespace pipeline {

class ApplyUpdateState : public core::State {
 public:
  explicit ApplyUpdateState(int mode) : core::State(mode) {}
  int Kind() const override { return core::kApplyUpdate; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State*) override {}

 private:
  void ApplyGame();
  void ApplyLauncher();
};

}  // namespace pipeline
