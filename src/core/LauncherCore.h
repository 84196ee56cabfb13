// LauncherCore: the one process-wide object. It holds the configuration, the user settings,
// the version maps and texts, the pipeline states and the flags by which the states, the
// windows and the shut-down talk, and it carries every notification from the worker thread
// to the UI (NotifyUi) and to the game (NotifyGame).
//
// Its state is kept in parts, each with one owner, written beside it below: what is fixed at
// start-up (service settings, wiring), the user data (UI thread), the player's facts the UI
// publishes for the worker, the requests the two threads hand each other, the worker's model
// (states, version maps) and what the worker publishes for everybody else. The UI reads the
// worker's model only through that published part, so it never waits for the pipeline.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/GameWatch.h"
#include "core/OfflinePlay.h"
#include "core/PreDownloadStatus.h"
#include "core/State.h"
#include "core/VersionMap.h"
#include "core/VersionSlots.h"
#include "data/CommonConfig.h"
#include "data/ServiceSettings.h"
#include "data/UserSettings.h"
#include "loop/MessageTarget.h"
#include "platform/MessagePort.h"
#include "resource/ResourceReader.h"
#include "util/SharedText.h"

namespace core {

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
  // Starts the installed game as the ready state does (the same arguments and records).
  std::function<void()> startGame;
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

  // UI thread. Stores the main window; messages of NotifyUi go to it from now on (nullptr:
  // the window is gone, and they are dropped).
  void RegisterMainWindow(kit::MessageTarget* window);

  // Any thread. Posts to the UI thread, which hands the message to the main window
  // synchronously; dropped when there is no main window. Posting order is kept.
  void NotifyUi(std::uint32_t message, std::int64_t wParam, std::int64_t lParam);
  // Any thread. Posts to the worker thread, which sends the message to the game's window
  // (gameWindow, else the first client of class "UnityWndClass"); dropped when there is none.
  void NotifyGame(std::uint32_t message, std::int64_t wParam, std::int64_t lParam);

  // UI thread: the game asked WM_GAME_ASK_PREDLC, _PROGRESS or _SPEED. The worker answers
  // from the pre-download status it published; the window only passes the question on.
  void AnswerGame(std::uint32_t question);
  // Worker thread, the transfer engine's hook: its transfers paused (true) or resumed. The UI
  // hears of it; a pause of the pre-download's transfers is the player's and the game is told.
  void OnTransfersPaused(bool paused);

  // Pipeline commands from the UI: they post to the worker thread.
  void StartLauncherPipeline();
  void StartGamePipeline(bool play);
  void StartPreDownload();
  // `now`: the caller is on the worker thread and the state goes at once.
  void StopPreDownload(bool now);
  // Posts to the worker thread, which starts the installed game as it is while offline play
  // is still offered (OfflinePlayOffered); the pipeline's current run goes on.
  void PlayOffline();
  // Worker thread: the gate answered; an offline offer ends and the windows redraw. True when
  // that ended an offer.
  bool NotePublisherAnswered();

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
  void ResetVersionMap(VersionSlot slot);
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
  // Reads "save/setting.json" into the service settings; before the worker starts.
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
  // The message port of this instance; messages from clients reach the main window.
  void AttachMessagePort(platform::MessagePortServer* port);
  // Port thread: a message from a client, posted on to the main window when it is one that
  // clients send (IsClientMessage); any other is dropped with a line on stderr.
  void DeliverPortMessage(platform::ConnectionId from, std::uint32_t message, std::int64_t wParam,
                          std::int64_t lParam);

  // --- Fixed at start-up: the service settings ("save/setting.json"). The UI thread loads them
  // before the worker starts; from then on every thread reads them and nobody writes. ---
  const data::ServiceSettings& Service() const { return serviceSettings_; }
  // Takes over settings read elsewhere (the console front end, tests). Refused, with a line on
  // stderr, once the worker runs: a thread reading them must never see them change.
  bool SetServiceSettings(const data::ServiceSettings& settings);

  // --- Wiring: hooks and factories set during start-up (or by a test before its scenario),
  // before the threads that call them run; only called after that. ---
  struct Wiring {
    // Creates the pipeline's entry states (the pipeline installs them; tests put their own).
    StateFactory stateFactory;
    // Called by ChangeState with the kinds of the old and the new state (tests trace paths).
    std::function<void(int from, int to)> onStateChange;
    // A file's transfer failed and goes again (worker thread): attempt `attempt` of
    // `attempts` on its base address, and why the last one failed, as the server or libcurl
    // said it.
    std::function<void(const std::string& path, int attempt, int attempts,
                       const std::string& reason)>
        onDownloadRetry;
    // Set by the windows (UI thread): the language table, and the reload of the skin package
    // after the launcher installed or removed "resources.zip".
    std::function<std::string(const std::string& key)> languageTable;
    std::function<void()> reloadSkinPackage;
    // Hooks of the transfer engine and telemetry, called on the UI thread: a changed speed
    // limit for the game (`game` true) or pre-download kind, and the settings telemetry event.
    std::function<void(bool game, int limitKBps)> onSpeedLimitChanged;
    std::function<void(const std::string& autostart, const std::string& close, int downloadLimit,
                       int predownloadLimit)>
        onSettingsChanged;
  };
  Wiring& Hooks() { return wiring_; }
  const Wiring& Hooks() const { return wiring_; }

  // --- The user data: owned by the UI thread, which alone reads and writes it. What the
  // worker needs of it goes through UserFacts. ---
  struct UserData {
    data::UserSettings userSettings;
    data::DownloadRecord downloadRecord;
    data::CommonConfig commonConfig;
    // Main window content.
    std::vector<Poster> posters;
    std::vector<NewsGroup> newsGroups;
    bool envConfigMissing = false;      // "save/EnvConfig.json" was missing at this start
    bool closeQuestionPending = false;  // the close behaviour is still to be asked
    // The theme folder of the open skin package, set by the windows' start-up.
    kit::ResourceReader* themeReader = nullptr;
    // A replace-mode process was already started (restart after a launcher update); the
    // shut-down then starts no second one.
    bool replaceHelperStarted = false;
  };
  UserData& User() { return user_; }
  const UserData& User() const { return user_; }

  // --- The player's facts as the worker reads them (telemetry, gate answers): written only
  // by PublishUserFacts on the UI thread, from the user data; any thread reads. ---
  struct UserFacts {
    util::SharedText workerLanguageCode;
    util::SharedText workerGid;
    std::atomic<int> workerDownloadSpeed{4096};
    // Cleared once the launcher started the game (MarkGameStarted, any thread).
    std::atomic<bool> workerFirstInstall{true};
  };
  const UserFacts& Facts() const { return facts_; }

  // --- Requests between the UI and the pipeline: each is set by the side its comment names
  // and taken back by the other; atomics, so neither waits. ---
  struct Requests {
    // The game pipeline starts the game when it is done: set by StartGamePipeline (any
    // thread), read and cleared by the worker.
    std::atomic<bool> playRequested{false};
    // The pre-download shall run: set by the pre-download pages and the console, cleared by
    // the pre-download state when it ends and set again by a pipeline that held it back.
    std::atomic<bool> predownloadRequested{false};
    // The player paused the pre-download: set from the transfer engine's pause news, cleared
    // by a start from the pages.
    std::atomic<bool> predownloadUserPaused{false};
    // 1 a new skin package was installed, -1 removed, 0 none: set by the update states,
    // cleared by the skin reload on the UI thread.
    std::atomic<int> skinChange{0};
  };
  Requests& Asks() { return requests_; }
  const Requests& Asks() const { return requests_; }

  // --- Offline play and the game the launcher started: the worker owns both (the states and
  // the tick drive them); what they publish (Offered, Running) any thread reads, the action
  // button's model among them. ---
  OfflinePlay& Offline() { return offline_; }
  const OfflinePlay& Offline() const { return offline_; }
  GameWatch& Game() { return gameWatch_; }
  const GameWatch& Game() const { return gameWatch_; }

  // --- The worker's model: the pipeline's states and what they share. Worker thread only
  // (and start-up and clean-up, while no worker runs). The UI never reads it. ---
  struct WorkerModel {
    std::unique_ptr<core::State> currentState;
    std::unique_ptr<core::State> preDownloadState;
    // How often currentState was replaced. A task that hands over later (the skin reload)
    // checks that nothing replaced the state it left waiting.
    std::uint64_t stateChangeCount = 0;
    // The first pipeline state has been created.
    bool pipelineStarted = false;
    // The game pipeline's preparation found a "tmp_" game map that an earlier run left
    // beside the installed map, so that run ended before its apply was done (a crash may have
    // cut the apply off): the version check looks for files of the plan already in place.
    bool gameUpdateUnfinished = false;
    bool announceLauncherUpdate = true;  // the user is still to be told of a launcher update
    bool forceLauncherUpdate = false;    // the gate demands the launcher update
    // Periodic work of the ready state: steady times (util::SteadyTickNow), kept across
    // state changes.
    std::chrono::steady_clock::time_point lastContentRefresh{};
    std::chrono::steady_clock::time_point lastLauncherCheck{};
    std::chrono::steady_clock::time_point lastGameCheck{};
    core::VersionMaps versionMaps;
    std::vector<std::string> predownloadFolders;  // version folders in the pre-download folder
  };
  WorkerModel& Worker() { return worker_; }
  const WorkerModel& Worker() const { return worker_; }

  // --- What the worker publishes: written by the worker (and by start-up before it runs),
  // read by any thread. Every field is an atomic or a SharedText, so a reader gets a whole
  // value and never waits. The UI reads through Snapshot, which gives no way to write. ---
  struct Published {
    std::atomic<int> currentKind{core::kNoState};  // kind of the current state
    std::atomic<int> currentMode{0};               // mode of the current state
    // Version texts.
    util::SharedText localLauncherVersion{"1.0.0"};
    util::SharedText localGameVersion;
    util::SharedText remoteVersion;  // of the last remote map fetched
    util::SharedText displayGameVersion;
    util::SharedText targetGameVersion;  // the game version the pipeline works towards
    // Pre-download.
    util::SharedText predownloadTarget;            // version of the remote pre-download map
    std::atomic<std::int64_t> predownloadSize{0};  // bytes still to pre-download
    // Room the last planned game or launcher update, and the last planned pre-download,
    // required on disk (reserve included); -1 until a remote map was planned.
    std::atomic<std::int64_t> plannedUpdateBytes{-1};
    std::atomic<std::int64_t> plannedPreDownloadBytes{-1};
    // Stage of the pre-download state (idle when there is none).
    std::atomic<core::PreDownloadStage> predownloadStage{core::PreDownloadStage::kIdle};
    // What the pre-download panel shows and the game is told, kept from the worker's news.
    PreDownloadStatus predownloadStatus;
    // Gate results: the activity page address with "&lang=".
    util::SharedText activityAddress;
    // Files wait in the update folder for the shut-down: a new "launcher.exe", browser files,
    // font files.
    std::atomic<bool> launcherReplaced{false};
    std::atomic<bool> browserUpdatePending{false};
    std::atomic<bool> fontUpdatePending{false};
  };
  const Published& Snapshot() const { return published_; }
  // The worker's side of Snapshot.
  Published& Publish() { return published_; }

  // --- Windows (UI thread) ---
  kit::MessageTarget* MainWindow() const { return mainWindow_; }
  // The main window, when it can show boxes.
  MessageBoxHost* MessageBoxes() const { return messageBoxHost_; }
  // UI thread: the game announced its window (WM_GAME_WINDOW).
  void SetGameWindow(platform::ConnectionId window) { gameWindow_ = window; }
  platform::ConnectionId GameWindow() const { return gameWindow_.load(); }

 private:
  data::ServiceSettings serviceSettings_;
  std::atomic<bool> workerStarted_{false};  // set by InitializeWorker
  Wiring wiring_;
  UserData user_;
  UserFacts facts_;
  Requests requests_;
  WorkerModel worker_;
  Published published_;
  OfflinePlay offline_;
  GameWatch gameWatch_;
  kit::MessageTarget* mainWindow_ = nullptr;           // UI thread
  MessageBoxHost* messageBoxHost_ = nullptr;           // UI thread
  std::atomic<platform::ConnectionId> gameWindow_{0};  // set when the game announces itself
  // Owned by start-up, which attaches it on the UI thread while the worker may already send;
  // it outlives both threads.
  std::atomic<platform::MessagePortServer*> port_{nullptr};
  util::SharedText gamePath_;  // worker's view of userSettings.gamePath
  // Connection id of the game window, or 0. Any thread.
  platform::ConnectionId FindGameWindow();
  // Worker thread: sends to the game's window, when there is one.
  void SendToGame(const GameMessage& news);
};

}  // namespace core
