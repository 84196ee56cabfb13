// The base of every pipeline state. States live on the worker thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "transfer/FileRequest.h"

namespace core {

// The kind numbers of the states; results of transfers carry them.
enum StateKind : int {
  kNoState = -1,
  kPrepare = 1,
  kRequestRemote = 2,
  kCheckVersion = 3,
  kDownloadFiles = 4,
  kApplyUpdate = 5,
  kEnterGame = 6,
  kException = 7,
  kPreDownload = 8,
};

// Kinds 1 to 5 keep the pipeline busy: no new work starts from the UI while one is current.
inline bool IsBusyKind(int kind) { return kind >= kPrepare && kind <= kApplyUpdate; }

enum PipelineMode : int {
  kLauncherMode = 0,  // the launcher's own files, folder "."
  kGameMode = 1,      // the game's files, folder gamePath
};

// Stages of the pre-download state; LauncherCore::predownloadStage mirrors them for the UI.
enum class PreDownloadStage : int {
  kIdle = 0,         // not started, or ended
  kAskGate = 1,      // asking the gate for the pre-download addresses
  kFetchMap = 2,     // fetching the next version's map
  kDownloading = 3,  // transferring the files that differ
  kFinishing = 4,    // every file is there: checking and announcing completion
  kFailed = 5,       // failed; the state reports once and ends
};

class State {
 public:
  explicit State(int runMode) : mode(runMode) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  virtual ~State() = default;

  virtual int Kind() const { return 0; }
  // Called when the state becomes current; `previous` is the state it replaces, or nullptr.
  virtual void Enter(State* previous) = 0;
  // Called on every tick while the state is current.
  virtual void Update() = 0;
  // Called before the state is replaced by `next` (nullptr: none).
  virtual void Exit(State* next) = 0;
  // A queued file download ended: its outcome, its path on the server and why it failed.
  virtual void OnFileDone(const transfer::FileResult& result) { (void)result; }
  // A memory request ended; `request` is its relative address; code < 0 failed, else
  // `data`/`size` is the body.
  virtual void OnRequestDone(int code, const std::string& request, const char* data,
                             std::size_t size, const std::string& message) {
    (void)code, (void)request, (void)data, (void)size, (void)message;
  }

  int mode;                // PipelineMode
  int status = 0;          // 0 pending, positive success, negative failure
  std::string errorTitle;  // first part of an error message
  std::string errorText;   // second part
};

}  // namespace core
