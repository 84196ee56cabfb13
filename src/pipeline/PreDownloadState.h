// PreDownloadState: fetches the files of the next game version ahead of time, beside the
// current state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/State.h"
#include "transfer/MemoryRequest.h"

namespace pipeline {

// Fetches the files of the next game version ahead of time into the version's own folder
// below the pre-download folder, named by their MD5. Lives beside the current state.
class PreDownloadState : public core::State {
 public:
  PreDownloadState() : core::State(core::kGameMode) {}
  ~PreDownloadState() override;
  int Kind() const override { return core::kPreDownload; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State* next) override;
  void OnFileDone(const transfer::FileResult& result) override;
  void OnRequestDone(int code, const std::string& request, const char* data, std::size_t size,
                     const std::string& message) override;

  using Stage = core::PreDownloadStage;
  Stage stage() const { return stage_; }
  int remaining = 0;
  bool hasWork = false;

 private:
  void SetStage(Stage stage);
  void EvaluateMap(const std::string& body);
  void StartDownloads();
  void CheckCompletion();
  void Finish();
  void HandleFailure();
  std::string VersionFolder() const;
  Stage stage_ = Stage::kIdle;
  // The request into memory of kAskGate or kFetchMap while it runs.
  transfer::MemoryRequestId request_ = 0;
  // The pre-download addresses of the gate's answer: its map and files come from them.
  std::vector<std::string> addresses_;
};

}  // namespace pipeline
