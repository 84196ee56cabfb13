// LauncherCore: the one process-wide object. It holds the configuration, the user settings,
// the version maps and texts, the pipeline states and the flags by which the states, the
// windows and the shut-down talk, and it carries every notification from the worker thread
// to the UI (NotifyUi) and to the game (NotifyGame).
//
// Threads: the UI thread owns the windows and the user settings; the worker thread owns the
// states, the version maps and all transfers. Fields that both read are atomics or
// SharedText snapshots, so the UI never waits for the pipeline.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/State.h"
#include "core/VersionMap.h"
#include "data/CommonConfig.h"
#include "data/ServiceSettings.h"
#include "data/UserSettings.h"
#include "loop/MessageTarget.h"
#include "platform/MessagePort.h"
#include "resource/ResourceReader.h"
#include "util/SharedText.h"

namespace core {

// The version-map slots, in the order they are reset at start.
inline constexpr const char* kVersionMapSlots[] = {
    "_local_launcher_version_",    "_remote_launcher_version_",    "_update_launcher_version_",
    "_local_game_version_",        "_remote_game_version_",        "_update_game_version_",
    "_local_predownload_version_", "_remote_predownload_version_", "_update_predownload_version_",
};

// A message box the pipeline or a window asks for. Texts are language keys or plain texts;
// an empty button is not shown. The completion gets 1 for confirm, 0 for cancel.
struct MessageBoxRequest {
  kit::MessageTarget* owner = nullptr;  // nullptr: the main window
  std::string title;
  std::string text;
  std::string cancelButton;
  std::string confirmButton;
  std::function<void(int)> completion;
};

// Implemented by the main window (or its console stand-in) to open message boxes.
class MessageBoxHost {
 public:
  virtual ~MessageBoxHost() = default;
  // UI thread. Shows the box, or answers at once where nobody can be asked.
  virtual void ShowMessageBox(MessageBoxRequest request) = 0;
};

// Main window content: posters and news groups.
struct Poster {
  std::string image;
  std::string linkKey;
};
struct NewsItem {
  std::string title;
  std::string date;
  std::string tooltip;
  std::string linkKey;
};
struct NewsGroup {
  std::string label;
  std::vector<NewsItem> items;
};

// Creates the pipeline's entry states. The pipeline fills these in; tests put their own.
struct StateFactory {
  std::function<std::unique_ptr<core::State>(int mode)> prepare;
  std::function<std::unique_ptr<core::State>()> preDownload;
};

// The channel this build was made for ("CHANNEL_TW" fixes the display language to zh_TW).
const char* BuildChannel();

class LauncherCore {
 public:
  static LauncherCore& Instance();
  // Replaces the process-wide object by a fresh one. Tests only, with no thread running.
  static void ResetForTesting();

  LauncherCore() = default;
  LauncherCore(const LauncherCore&) = delete;
  LauncherCore& operator=(const LauncherCore&) = delete;
  ~LauncherCore();

  // Worker thread start-up and clean-up.
  void InitializeWorker();
  void ShutdownWorker();

  // UI thread. Stores the main window; messages of NotifyUi go to it from now on.
  void RegisterMainWindow(kit::MessageTarget* window);

  // Any thread. Posts to the UI thread, which hands the message to the main window
  // synchronously; dropped when there is no main window. Posting order is kept.
  void NotifyUi(std::uint32_t message, std::int64_t wParam, std::int64_t lParam);
  // Any thread. Posts to the worker thread, which sends the message to the game's window
  // (gameWindow, else the first client of class "UnityWndClass"); dropped when there is none.
  void NotifyGame(std::uint32_t message, std::int64_t wParam, std::int64_t lParam);

  // Pipeline commands from the UI: they post to the worker thread.
  void StartLauncherPipeline();
  void StartGamePipeline(bool play);
  void StartPreDownload();
  // `now`: the caller is on the worker thread and the state goes at once.
  void StopPreDownload(bool now);

  // Starts "TALO.exe" in gamePath with `arguments` as its one argument word, in gamePath.
  void RunGame(const std::string& arguments);
  // Any thread. Posts the request to the UI thread, for the main window to show.
  void ShowMessage(kit::MessageTarget* owner, const std::string& title, const std::string& text,
                   const std::string& cancelButton, const std::string& confirmButton,
                   std::function<void(int)> completion);
  // Asks the game's window to come to the front; false when there is no game window.
  bool BringGameToFront();
  // Whether the game runs: someone holds the game instance lock.
  static bool IsGameRunning();

  // Worker thread. Replaces the current state; the only place states change. Same kind and
  // same mode class (both launcher, or both game) keeps the current state and discards the
  // new one. The old state is deleted before this returns.
  void ChangeState(std::unique_ptr<core::State> next);
  // Worker thread, every 2 ms: starts the pipeline on the first run, then ticks the states.
  void Tick();

  // --- Version maps and texts (worker thread; Load* also at start) ---
  void ResetVersionMap(const std::string& slot);
  // localLauncherVersion from "./launcher_version_map.txt", "1.0.0" when it gives none.
  void LoadLocalLauncherVersion();
  // localGameVersion from the game folder's "version_map.txt" (empty when it gives none);
  // targetGameVersion follows it and displayGameVersion is its display form.
  void LoadLocalGameVersion();
  // The same for a map whose version is known: the one just put in place by the apply (a map
  // of a few hundred thousand files takes a second to read again).
  void SetLocalGameVersion(const std::string& version);
  // The newest game version installed in this launcher's time ("save/HighestGameVersion.json",
  // raised by every local game version set above); empty when none is recorded. Any thread.
  std::string HighestInstalledGameVersion() const;
  bool HasPendingGameUpdate() const;
  bool HasTmpGameVersionMap() const;
  // Parses the game folder's "version_map.txt" into "_local_game_version_".
  bool ReloadLocalGameMap();
  // Deletes the files that force a full check and starts the game pipeline without play.
  void RepairGameFiles();
  // -1 no target, 0 the target's pre-download is complete, 1 it is not.
  int CheckPredownloadComplete();
  // Deletes pre-download folders not newer than the installed game; returns the count kept,
  // -1 when no game version is known, -2 when it does not parse.
  int PrunePredownloadFolders();
  bool HasTmpPredownloadMap() const;
  // The game folder as the worker thread sees it (a snapshot of userSettings.gamePath).
  std::string GamePath() const { return gamePath_.Get(); }
  // UI thread: sets userSettings.gamePath and the worker's snapshot together.
  void SetGamePath(const std::string& path);

  // --- User data and configuration (UI thread) ---
  // Save folder, settings, download record, player id, language, service settings, fonts.
  void InitUserData();
  bool LoadUserSettings();
  void SaveUserSettings();
  bool LoadDownloadRecord();
  void SaveDownloadRecord();
  void LoadGameId();
  // Copies the settings and record fields the worker reads into the worker's copies below.
  // Called whenever the UI thread changes them.
  void PublishUserFacts();
  // Any thread: the game was started by the launcher; the download record forgets that this
  // is a first installation (on the UI thread, which owns the record).
  void MarkGameStarted();
  // Takes over what the settings window changed, saves and reports it.
  void ApplySettings(const data::UserSettings& edited);
  // Whether "TALO.exe" is in `folder` (empty: in gamePath).
  bool IsGameInstalled(const std::string& folder) const;
  void LoadServiceSettings();
  // Reads the common configuration through the skin's resource reader.
  bool LoadCommonConfig(kit::ResourceReader& reader);
  // Opens an address (or, with `isKey`, the address of a pageUrls key) in the browser.
  void OpenPage(const std::string& text, bool isKey);

  // UI thread, after a launcher update was announced and the user agreed (or had to): closes
  // the main window and hands over to the replace mode, which restarts "launcher.exe" when
  // the executable was replaced. Only one replace-mode process ever starts.
  void RestartLauncher();
  // The text of a language key in the current language; the built-in English text when no
  // language table is loaded; the key itself when neither knows it.
  std::string LanguageText(const std::string& key) const;
  // UI thread: reads the common configuration through `themeReader`, or from the skin folder
  // on disk while no package is open.
  bool ReloadCommonConfig();
  // UI thread: the theme folder of the open skin package, set by the windows' start-up.
  kit::ResourceReader* themeReader = nullptr;

  // Set by the windows (UI thread): the language table, and the reload of the skin package
  // after the launcher installed or removed "resources.zip".
  std::function<std::string(const std::string& key)> languageTable;
  std::function<void()> reloadSkinPackage;

  // Hooks of the transfer engine and telemetry, wired by them: a changed speed limit for the
  // game (`game` true) or pre-download kind, and the settings telemetry event.
  std::function<void(bool game, int limitKBps)> onSpeedLimitChanged;
  std::function<void(const std::string& autostart, const std::string& close, int downloadLimit,
                     int predownloadLimit)>
      onSettingsChanged;

  // The message port of this instance; messages from clients reach the main window.
  void AttachMessagePort(platform::MessagePortServer* port);
  // Port thread: a message from a client, posted on to the main window when it is one that
  // clients send (IsClientMessage); any other is dropped with a line on stderr.
  void DeliverPortMessage(platform::ConnectionId from, std::uint32_t message, std::int64_t wParam,
                          std::int64_t lParam);

  // --- Configuration (service settings) ---
  data::ServiceSettings serviceSettings;

  // --- User settings and download record (UI thread) ---
  data::UserSettings userSettings;
  data::DownloadRecord downloadRecord;

  // --- The worker's copies of the player's settings and record (telemetry, gate answers):
  // the UI thread owns userSettings and downloadRecord and publishes these. ---
  util::SharedText workerLanguageCode;
  util::SharedText workerGid;
  std::atomic<int> workerDownloadSpeed{4096};
  std::atomic<bool> workerFirstInstall{true};

  // --- Windows ---
  kit::MessageTarget* mainWindow = nullptr;           // UI thread; set once, never cleared
  MessageBoxHost* messageBoxHost = nullptr;           // the main window, when it can show boxes
  std::atomic<platform::ConnectionId> gameWindow{0};  // set when the game announces itself

  // --- UpdateStateMachine (worker thread) ---
  std::unique_ptr<core::State> currentState;
  std::unique_ptr<core::State> preDownloadState;
  std::atomic<int> currentKind{core::kNoState};  // kind of currentState, for the UI
  std::atomic<int> currentMode{0};               // mode of currentState, for the UI
  StateFactory stateFactory;
  // Worker thread: how often currentState was replaced. A task that hands over later (the
  // skin reload) checks that nothing replaced the state it left waiting.
  std::uint64_t stateChangeCount = 0;
  // Called by ChangeState with the kinds of the old and the new state (tests trace paths).
  std::function<void(int from, int to)> onStateChange;
  // A file's transfer failed and goes again (worker thread): attempt `attempt` of `attempts`
  // on its base address, and why the last one failed, as the server or libcurl said it. Set
  // before the worker starts.
  std::function<void(const std::string& path, int attempt, int attempts, const std::string& reason)>
      onDownloadRetry;
  // Worker thread: the game pipeline's preparation found a "tmp_" game map that an earlier run
  // left beside the installed map, so that run ended before its apply was done (a crash may
  // have cut the apply off): the version check looks for files of the plan already in place.
  bool gameUpdateUnfinished = false;

  // --- Periodic work of the ready state: tick counts, kept across state changes ---
  std::uint32_t lastContentRefresh = 0;
  std::uint32_t lastLauncherCheck = 0;
  std::uint32_t lastGameCheck = 0;

  // --- Version maps (worker thread) ---
  std::map<std::string, core::VersionMap> versionMaps;

  // --- Flags ---
  std::atomic<bool> pipelineStarted{false};
  std::atomic<bool> envConfigMissing{false};
  std::atomic<bool> closeQuestionPending{false};
  std::atomic<bool> launcherReplaced{false};
  std::atomic<bool> announceLauncherUpdate{true};
  std::atomic<bool> browserUpdatePending{false};
  std::atomic<bool> fontUpdatePending{false};
  std::atomic<bool> forceLauncherUpdate{false};
  std::atomic<int> skinChange{0};  // 1 new skin package installed, -1 removed, 0 none
  std::atomic<bool> playRequested{false};
  // A replace-mode process was already started (restart after a launcher update); the
  // shut-down then starts no second one.
  std::atomic<bool> replaceHelperStarted{false};

  // --- Version texts ---
  util::SharedText localLauncherVersion{"1.0.0"};
  util::SharedText localGameVersion;
  util::SharedText remoteVersion;
  util::SharedText displayGameVersion;
  util::SharedText targetGameVersion;

  // --- Pre-download ---
  std::vector<std::string> predownloadFolders;  // worker thread
  util::SharedText predownloadTarget;
  std::atomic<std::int64_t> predownloadSize{0};
  // Room the last planned game or launcher update, and the last planned pre-download,
  // required on disk (reserve included); -1 until a remote map was planned. Worker writes,
  // the dialogs read.
  std::atomic<std::int64_t> plannedUpdateBytes{-1};
  std::atomic<std::int64_t> plannedPreDownloadBytes{-1};
  std::atomic<bool> predownloadRequested{false};
  std::atomic<bool> predownloadUserPaused{false};
  // Stage of the pre-download state (idle when there is none), for the UI.
  std::atomic<core::PreDownloadStage> predownloadStage{core::PreDownloadStage::kIdle};

  // --- Common configuration and main window content (UI thread) ---
  data::CommonConfig commonConfig;
  std::vector<Poster> posters;
  std::vector<NewsGroup> newsGroups;

  // --- Gate results ---
  util::SharedText activityAddress;

 private:
  // Owned by start-up, which attaches it on the UI thread while the worker may already send;
  // it outlives both threads.
  std::atomic<platform::MessagePortServer*> port_{nullptr};
  util::SharedText gamePath_;  // worker's view of userSettings.gamePath
  // Connection id of the game window, or 0. Any thread.
  platform::ConnectionId FindGameWindow();
};

}  // namespace core
