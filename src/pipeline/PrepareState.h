// PrepareState: the first state of every run. It reads the local map (or hashes the
// folder), stops a transferring pre-download and asks the gate for the download addresses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/State.h"

namespace pipeline {

class PrepareState : public core::State {
 public:
  explicit PrepareState(int runMode) : core::State(runMode) {}
  int Kind() const override { return core::kPrepare; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State* next) override;
  void OnRequestDone(int code, const std::string& request, const char* data, std::size_t size,
                     const std::string& message) override;

  std::string localSlot;
  std::string remoteSlot;
  std::string mapPath;
  std::string tmpMapPath;
  std::string scanRoot;
  bool haveRemoteMap = false;
  bool gateAsked = false;  // the gate's answer is awaited (or has come)
  int total = 0;
  std::vector<std::string> pending;

 private:
  void PrepareLauncher();
  void PrepareGame();
  // `body` is the transfer's own buffer: an answer of any size is never copied.
  void OnLauncherGateAnswer(int code, std::string_view body);
  void OnGameGateAnswer(int code, const std::string& request, std::string_view body,
                        const std::string& message);
};

}  // namespace pipeline
