// EnterGameState, the ready state: announces a launcher update, starts the game when asked,
// and does the periodic work of a launcher that stays open.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/State.h"
#include "transfer/MemoryRequest.h"

namespace pipeline {

class EnterGameState : public core::State {
 public:
  EnterGameState() : core::State(core::kGameMode) {}
  int Kind() const override { return core::kEnterGame; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State*) override;
  void OnRequestDone(int code, const std::string& request, const char* data, std::size_t size,
                     const std::string& message) override;

  std::chrono::milliseconds contentPeriod{28800000};
  std::chrono::milliseconds launcherCheckPeriod{43200000};
  std::chrono::milliseconds gameCheckPeriod{1860000};
  // What the periodic check waits for.
  enum class CheckStep : int {
    kNone = 0,                  // no check running
    kGate = 1,                  // the gate's answer
    kRemoteGameMap = 2,         // the remote game map
    kRemotePredownloadMap = 3,  // the remote map of the pre-download version
  };
  CheckStep checkStep = CheckStep::kNone;
  // The check's request into memory while it runs: the pipeline goes on pumping meanwhile.
  transfer::MemoryRequestId request = 0;
  // The post of a queued telemetry body while it runs.
  transfer::MemoryRequestId post = 0;
  std::vector<std::string> dlcAddresses;
  std::vector<std::string> preDlcAddresses;

 private:
  // Fetches "version_map.txt" from `addresses` (they become the download addresses) as the
  // check's `step`.
  void RequestMap(const std::vector<std::string>& addresses, CheckStep step);
  void OnGateAnswer(const std::string& body);
  void OnRemoteGameMap(const std::string& body);
  void OnRemotePredownloadMap(const std::string& body);
};

}  // namespace pipeline
