// PrepareState: the first state of every run. It reads the local map (or hashes the
// folder), stops a transferring pre-download and asks the gate for the download addresses.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/State.h"
#include "core/VersionSlots.h"
#include "pipeline/HashJob.h"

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

  core::VersionSlot localSlot = core::VersionSlot::kLocalLauncher;
  core::VersionSlot remoteSlot = core::VersionSlot::kRemoteLauncher;
  std::string mapPath;
  std::string tmpMapPath;
  std::string scanRoot;
  bool haveRemoteMap = false;
  bool gateAsked = false;  // the gate's answer is awaited (or has come)
  std::vector<std::string> pending;

 private:
  // Where the running executable is hashed from (the launcher's folder is the current one).
  static constexpr char kSelfPath[] = "./launcher.exe";
  // Starts the check of `pending` (and of the executable) once, then follows it: false while it
  // runs or when it was stopped; true once its digests are in the local map (or nothing was to
  // be checked).
  bool TakeCheck();
  void PrepareLauncher();
  void PrepareGame();
  // `body` is the transfer's own buffer: an answer of any size is never copied.
  void OnLauncherGateAnswer(int code, std::string_view body);
  void OnGameGateAnswer(int code, const std::string& request, std::string_view body,
                        const std::string& message);

  // Worker thread: the check of the local files, run by helper threads while Update polls it.
  std::unique_ptr<HashJob> check;
  bool hashSelf = false;  // launcher mode: the running executable joins the check
  int lastPercent = -1;   // the check's progress last shown
};

}  // namespace pipeline
