// The pipeline's states, from the gate request to the ready state, and the helpers they
// share. Everything here runs on the worker thread.
//
// Transition graph (every state but the ready and error states leaves on its own):
//   PrepareState -> RequestRemoteState -> CheckVersionState -> DownloadFilesState
//     -> ApplyUpdateState -> EnterGameState
//   PrepareState -> CheckVersionState            when the gate answer carries the map
//   CheckVersionState -> EnterGameState          when nothing is to be downloaded
//   any failure: launcher mode -> EnterGameState (silently), game mode -> ExceptionState
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/State.h"
#include "transfer/HttpDownloader.h"

namespace core {
class LauncherCore;
}

namespace pipeline {

// Installs the pipeline's entry states into the core's state factory.
void InstallPipeline(core::LauncherCore& core);

// Result routes: a transfer carries the kind of the state that asked for it, and its result
// reaches the current state only while that state is of the same kind.
transfer::MemoryResultCallback RequestRoute();
transfer::FileResultCallback FileRoute();
// Progress of game files: a speed sample while the download state is current.
transfer::SpeedCallback DownloadProgressRoute();

// Result routes of the pre-download: they reach the pre-download state whenever one exists,
// whatever state is current.
transfer::MemoryResultCallback PreDownloadRequestRoute();
transfer::FileResultCallback PreDownloadFileRoute();
transfer::SpeedCallback PreDownloadProgressRoute();

// A version text that may name a folder: not empty, no separator, not "." or "..".
bool IsPlainName(const std::string& text);

// The gate query relative to a gate base address, without any white space.
std::string GateQuery();

// Reads a game-mode gate answer: "DlcAddr" and, inside the JSON text of "Others",
// "PreDlcAddr". False with `error` when the body does not parse or gives no "DlcAddr".
bool ParseGameGateAnswer(const std::string& body, std::vector<std::string>& dlcAddresses,
                         std::vector<std::string>& preDlcAddresses, std::string& error);

// Moves a pre-downloaded file (named by its MD5 in `predownloadFolder`, with its resume record
// while partial) to `key` in `updateFolder`. True when the file is complete there and needs no
// download; false when it must still be downloaded (possibly resuming the moved part).
bool TakePredownloaded(const std::string& predownloadFolder, const std::string& updateFolder,
                       const std::string& key, const std::string& md5);

class PrepareState : public core::State {
 public:
  explicit PrepareState(int mode) : core::State(mode) {}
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
  int total = 0;
  std::vector<std::string> pending;

 private:
  void PrepareLauncher();
  void PrepareGame();
  void OnLauncherGateAnswer(int code, const std::string& body);
  void OnGameGateAnswer(int code, const std::string& request, const std::string& body,
                        const std::string& message);
};

class RequestRemoteState : public core::State {
 public:
  explicit RequestRemoteState(int mode) : core::State(mode) {}
  int Kind() const override { return core::kRequestRemote; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State*) override {}
  void OnRequestDone(int code, const std::string& request, const char* data, std::size_t size,
                     const std::string& message) override;

  std::string remoteSlot;
  std::string tmpMapPath;
};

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

class DownloadFilesState : public core::State {
 public:
  explicit DownloadFilesState(int mode) : core::State(mode) {}
  int Kind() const override { return core::kDownloadFiles; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State*) override { queued = finished = 0; }
  void OnFileDone(int code, const std::string& path, const std::string& message) override;

  int queued = 0;
  int finished = 0;
};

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

class EnterGameState : public core::State {
 public:
  EnterGameState() : core::State(core::kGameMode) {}
  int Kind() const override { return core::kEnterGame; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State*) override {}
  void OnRequestDone(int code, const std::string& request, const char* data, std::size_t size,
                     const std::string& message) override;

  std::uint32_t contentPeriod = 28800000;
  std::uint32_t launcherCheckPeriod = 43200000;
  std::uint32_t gameCheckPeriod = 1860000;
  int checkStep = 0;  // 0 none, 1 gate, 2 remote game map, 3 remote pre-download map
  std::vector<std::string> dlcAddresses;
  std::vector<std::string> preDlcAddresses;

 private:
  // Fetches "version_map.txt" from `addresses` (they become the download addresses) as the
  // check's `step`.
  void RequestMap(const std::vector<std::string>& addresses, int step);
  void OnGateAnswer(const std::string& body);
  void OnRemoteGameMap(const std::string& body);
  void OnRemotePredownloadMap(const std::string& body);
};

class ExceptionState : public core::State {
 public:
  ExceptionState(std::string title, std::string text)
      : core::State(core::kGameMode), title(std::move(title)), text(std::move(text)) {}
  int Kind() const override { return core::kException; }
  void Enter(core::State* previous) override;
  void Update() override {}
  void Exit(core::State*) override {}

  std::string title;
  std::string text;
};

// A pipeline run starts: a pre-download that is transferring pauses (and resumes by itself
// later unless the user had paused it), and the pre-download state goes.
void PausePreDownloadForPipeline();
// Whether `state` is a pre-download in its transfer stage.
bool IsPreDownloading(const core::State& state);

// The skin package changed: the UI thread selects it anew and reloads the common
// configuration, then the ready state becomes current on the worker thread.
void StartSkinReload();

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
  void OnFileDone(int code, const std::string& path, const std::string& message) override;
  void OnRequestDone(int code, const std::string& request, const char* data, std::size_t size,
                     const std::string& message) override;
  void OnProgress(std::int64_t value) override;

  // 0 idle, 1 ask the gate, 2 fetch the remote map, 3 downloading, 4 finishing, 5 failed
  int stage() const { return stage_; }
  int remaining = 0;
  bool hasWork = false;

 private:
  void SetStage(int stage);
  void EvaluateMap(const std::string& body);
  void StartDownloads();
  void CheckCompletion();
  void Finish();
  void HandleFailure();
  std::string VersionFolder() const;
  int stage_ = 0;
};

// An update ended well: the ready state follows, after a skin reload when the skin package
// changed (`finished` then idles with status 0 until the reload replaces it).
void EnterReadyState(core::State& finished);

// What a state whose work failed hands over to: the error state in game mode, the ready
// state in launcher mode.
std::unique_ptr<core::State> FailureState(const core::State& failed);

}  // namespace pipeline
