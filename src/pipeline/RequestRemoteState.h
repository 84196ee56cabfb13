// RequestRemoteState: fetches the remote version map and keeps it as the "tmp_" map.
#pragma once

#include <string>
#include <vector>

#include "core/State.h"
#include "core/VersionSlots.h"

namespace pipeline {

class RequestRemoteState : public core::State {
 public:
  explicit RequestRemoteState(int runMode) : core::State(runMode) {}
  int Kind() const override { return core::kRequestRemote; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State*) override {}
  void OnRequestDone(int code, const std::string& request, const char* data, std::size_t size,
                     const std::string& message) override;

  core::VersionSlot remoteSlot = core::VersionSlot::kRemoteLauncher;
  std::string tmpMapPath;
  std::vector<std::string> mapBases;  // where the map is asked for, and its signature
  // Game mode: Update looks for the map asked beside the launcher's before asking itself.
  bool lookAhead = false;

 private:
  const char* MapName() const;
};

}  // namespace pipeline
