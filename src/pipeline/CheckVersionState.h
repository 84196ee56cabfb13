// CheckVersionState: compares the local and the remote map and decides what is to be
// downloaded.
#pragma once

#include <string>
#include <vector>

#include "core/State.h"

namespace pipeline {

class CheckVersionState : public core::State {
 public:
  explicit CheckVersionState(int mode) : core::State(mode) {}
  int Kind() const override { return core::kCheckVersion; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State*) override { removedFiles.clear(); }

  std::string localSlot;
  std::string remoteSlot;
  std::string updateSlot;
  std::string tmpMapPath;
  std::string mapPath;
  std::vector<std::string> removedFiles;
};

}  // namespace pipeline
