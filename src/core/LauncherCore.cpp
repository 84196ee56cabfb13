/*
 * Carries work and news between the UI thread, the worker thread and the game, and owns the
 * pipeline's current state. Commands become tasks posted to the worker, which builds a state
 * through the wired factory and hands it to ChangeState; Tick then drives that state, the
 * pre-download state beside it and the transfers. News returns to the main window through NotifyUi
 * and to the game through SendToGame, which looks up the game's connection at the moment of
 * sending. InitializeWorker has to run before the first Tick, because it sets up the transfer
 * engine that Tick pumps.
 */
#include "core/LauncherCore.h"

#include "core/ActionOffer.h"
#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "loop/ThreadRegistry.h"
#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "platform/SelfReplace.h"
#include "transfer/HttpDownloader.h"
#include "util/Diagnostics.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace core {

namespace {

// A function-local static is built at its first use, so Instance and ResetForTesting share one
// holder whichever is called first.
std::unique_ptr<LauncherCore>& Holder() {
  static std::unique_ptr<LauncherCore> holder;
  return holder;
}

// A missing state counts as kNoState, so ChangeState can compare "nothing" with a real state
// without a null check.
int KindOf(const core::State* state) { return state ? state->Kind() : core::kNoState; }

}  // namespace

// The check inside call_once matters when ResetForTesting ran before the first Instance call: the
// lambda then finds the holder filled and keeps that object instead of replacing it.
LauncherCore& LauncherCore::Instance() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!Holder()) Holder() = std::make_unique<LauncherCore>();
  });
  return *Holder();
}

// References obtained from Instance before this call dangle afterwards. The report queue lives
// outside the object, so it is cleared separately.
void LauncherCore::ResetForTesting() {
  Holder() = std::make_unique<LauncherCore>();
  QueuedReports().Clear();
}

LauncherCore::~LauncherCore() = default;

bool LauncherCore::SetServiceSettings(const data::ServiceSettings& settings) {
  if (workerStarted_) {
    util::Diagnose("service settings", "not changed: the worker already reads them");
    return false;
  }
  serviceSettings_ = settings;
  return true;
}

void LauncherCore::InitializeWorker() {
  // Set before the settings are read below, so a SetServiceSettings call that comes later is
  // refused rather than changing them under the reader.
  workerStarted_ = true;
  transfer::DownloaderSettings settings;
  settings.gateUrls = serviceSettings_.GateURLs;
  settings.trackUrl = serviceSettings_.TrackURL;
  settings.caFile = serviceSettings_.CaFile;
  settings.proxy = serviceSettings_.Proxy;
  settings.downloadLimit = user_.userSettings.downloadLimit;
  settings.downloadSpeed = user_.userSettings.downloadSpeed;
  settings.predlcLimit = user_.userSettings.predlcLimit;
  settings.predlcSpeed = user_.userSettings.predlcSpeed;
  transfer::DownloaderHooks hooks;
  // The hooks capture this object while the downloader that keeps them is a separate singleton, so
  // the downloader must be shut down before the object is replaced. The total travels as wParam
  // and the amount done as lParam; the window has to read them in that order.
  hooks.onProgress = [this](std::int64_t total, std::int64_t done) {
    NotifyUi(WM_DOWNLOAD_PROGRESS, total, done);
  };
  hooks.onSpeed = [this](std::int64_t seconds, std::int64_t speed) {
    NotifyUi(WM_DOWNLOAD_SPEED, seconds, speed);
  };
  hooks.onPaused = [this](bool paused) { OnTransfersPaused(paused); };
  hooks.onRetry = [this](const std::string& path, int attempt, int attempts,
                         const std::string& reason) {
    if (wiring_.onDownloadRetry) wiring_.onDownloadRetry(path, attempt, attempts, reason);
  };
  hooks.reportStep = [](const std::string& step, const std::string& speed,
                        const std::string& size) {
    core::ReportLauncherStep("", speed, size, step, "", true);
  };
  hooks.reportDetail = [](const std::string& id, const std::string& speed, const std::string& size,
                          const std::string& time) {
    core::ReportLauncherDetail(id, speed, size, time);
  };
  transfer::HttpDownloader::Instance().InitializeDownloader(settings, std::move(hooks));
  // A limit changed in the settings window reaches the transfers on this thread.
  wiring_.onSpeedLimitChanged = [](bool game, int limit) {
    // The task captures plain values, so it does not depend on the caller's data still existing. A
    // limit of 0 is passed on as (false, 0), and 512 as (true, 512).
    kit::PostTask(kit::kWorkerThread, [game, limit] {
      transfer::HttpDownloader::Instance().SetSpeedLimit(
          game ? transfer::LimitMode::kGameFiles : transfer::LimitMode::kPreDownload, limit > 0,
          limit);
    });
  };
  wiring_.onSettingsChanged = [](const std::string& autostart, const std::string& close,
                                 int download, int predownload) {
    core::ReportSettings(autostart, close, download, predownload);
  };
  published_.launcherReplaced = false;
  published_.browserUpdatePending = false;
  published_.fontUpdatePending = false;
  worker_.announceLauncherUpdate = true;
  requests_.skinChange = 0;
  requests_.playRequested = false;
  worker_.pipelineStarted = false;
  // Slots are addressed as the numbers 0 to kVersionSlotCount - 1, so a slot added to the enum
  // must stay inside that range to be reset here.
  for (std::size_t slot = 0; slot < kVersionSlotCount; ++slot)
    ResetVersionMap(static_cast<VersionSlot>(slot));
  util::ListSubfolders(platform::PredownloadFolder(), worker_.predownloadFolders);
  LoadLocalLauncherVersion();
  LoadLocalGameVersion();
}

// The downloader is shut down first, while the states still exist. The states are then destroyed
// without Exit or onStateChange being called, which is why currentKind is set by hand here instead
// of through ChangeState.
void LauncherCore::ShutdownWorker() {
  transfer::HttpDownloader::Instance().ShutdownDownloader();
  QueuedReports().Clear();
  worker_.currentState.reset();
  worker_.preDownloadState.reset();
  published_.currentKind = core::kNoState;
  worker_.versionMaps.Clear();
}

void LauncherCore::RegisterMainWindow(kit::MessageTarget* window) {
  mainWindow_ = window;
  // The cast gives nullptr when the window cannot show boxes or is itself nullptr; ShowMessage
  // then drops its requests.
  messageBoxHost_ = dynamic_cast<MessageBoxHost*>(window);
}

// The status observes the message on the calling thread, before the post, so it is up to date even
// if the UI is slow or has no window. mainWindow_ is read inside the task because it belongs to
// the UI thread and may change before the task runs.
void LauncherCore::NotifyUi(std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
  // The worker's pre-download news are its status: the game is answered from it.
  published_.predownloadStatus.Observe(
      message, wParam, lParam,
      published_.predownloadStage.load() == core::PreDownloadStage::kDownloading);
  kit::PostTask(kit::kUiThread, [this, message, wParam, lParam] {
    if (mainWindow_) mainWindow_->HandleMessage(message, wParam, lParam);
  });
}

void LauncherCore::NotifyGame(std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
  kit::PostTask(kit::kWorkerThread, [this, message, wParam, lParam] {
    SendToGame({message, wParam, lParam});
  });
}

void LauncherCore::SendToGame(const GameMessage& news) {
  const platform::ConnectionId window = FindGameWindow();
  platform::MessagePortServer* port = port_.load();
  if (window && port) port->Send(window, news.message, news.wParam, news.lParam);
}

void LauncherCore::AnswerGame(std::uint32_t question) {
  kit::PostTask(kit::kWorkerThread, [this, question] {
    // Held back: the pipeline runs, or the transfer engine (which the worker owns) paused.
    const bool held = core::IsBusyKind(published_.currentKind.load()) ||
                      transfer::HttpDownloader::Instance().Paused();
    GameMessage answer;
    if (published_.predownloadStatus.Answer(question, held, answer)) SendToGame(answer);
  });
}

// NotifyUi comes first because it lets the pre-download status observe the pause; Page() below is
// read after that. The game is told directly, without a post, since this already runs on the
// worker thread.
void LauncherCore::OnTransfersPaused(bool paused) {
  NotifyUi(WM_DOWNLOAD_PAUSED, 0, paused ? 1 : 0);
  // A pause of the pre-download's own transfers is the player's, and the game hears of it
  // at once; the game files' pauses are not the pre-download's news.
  if (published_.predownloadStage.load() != core::PreDownloadStage::kDownloading ||
      published_.predownloadStatus.Page() != kPreDlcPageDownload)
    return;
  requests_.predownloadUserPaused = paused;
  SendToGame({WM_PREDLC_STATUS, 0, paused ? kPreDlcGamePaused : kPreDlcGameDownloading});
}

void LauncherCore::StartLauncherPipeline() {
  requests_.playRequested = false;
  kit::PostTask(kit::kWorkerThread, [this] {
    if (wiring_.stateFactory.prepare)
      ChangeState(wiring_.stateFactory.prepare(core::kLauncherMode));
  });
}

// The play request is stored at once, before the task runs. If ChangeState then discards the new
// state because a game run of the same kind is current, the request still stands for that run, and
// a later call with false takes it back.
void LauncherCore::StartGamePipeline(bool play) {
  requests_.playRequested = play;
  kit::PostTask(kit::kWorkerThread, [this] {
    if (wiring_.stateFactory.prepare) ChangeState(wiring_.stateFactory.prepare(core::kGameMode));
  });
}

// The pre-download state runs beside the current state, so it is entered here and not through
// ChangeState, and it gets no predecessor. A second request while one exists does nothing.
void LauncherCore::StartPreDownload() {
  kit::PostTask(kit::kWorkerThread, [this] {
    if (worker_.preDownloadState || !wiring_.stateFactory.preDownload) return;
    // Asked while a pipeline runs (the request was on its way when the run began): the run
    // owns the transfers; the request stays set and the ready state's check starts it.
    if (IsBusyKind(published_.currentKind.load())) return;
    worker_.preDownloadState = wiring_.stateFactory.preDownload();
    if (worker_.preDownloadState) worker_.preDownloadState->Enter(nullptr);
  });
}

// The state is gone when a call with `now` returns, so a caller inside that state must not touch
// its members afterwards. A stop that finds no state does nothing, so repeated stops are harmless.
void LauncherCore::StopPreDownload(bool now) {
  auto stop = [this] {
    if (!worker_.preDownloadState) return;
    worker_.preDownloadState->Exit(nullptr);
    worker_.preDownloadState.reset();
  };
  if (now) {
    stop();
  } else {
    kit::PostTask(kit::kWorkerThread, stop);
  }
}

void LauncherCore::PlayOffline() {
  kit::PostTask(kit::kWorkerThread, [this] {
    // The offer is tested here, on the worker, because it may have ended between the player's
    // click and this task.
    if (OfflinePlayOffered() && wiring_.stateFactory.startGame) wiring_.stateFactory.startGame();
  });
}

bool LauncherCore::NotePublisherAnswered() {
  if (!offline_.PublisherAnswered()) return false;
  NotifyUi(WM_REFRESH_ACTION, 0, 0);
  return true;
}

void LauncherCore::RunGame(const std::string& arguments) {
  // The folder is read once, so the program's path and its working folder agree even if the game
  // folder is changed meanwhile.
  const std::string folder = GamePath();
  platform::RunProgram(util::JoinPath(folder, "TALO.exe"), {arguments}, folder);
  core::ReportLauncherStep("rungame", "", "", "", "pre_install", false);
}

// The default owner is filled in on the UI thread, where mainWindow_ may be read. With no message
// box host the request is dropped and the completion is not called, so a caller must not depend on
// an answer. The lambda is mutable so that the request can be moved out of it.
void LauncherCore::ShowMessage(kit::MessageTarget* owner, const std::string& title,
                               const std::string& text, const std::string& cancelButton,
                               const std::string& confirmButton,
                               std::function<void(int)> completion) {
  MessageBoxRequest request{owner, title, text, cancelButton, confirmButton, std::move(completion)};
  kit::PostTask(kit::kUiThread, [this, request = std::move(request)]() mutable {
    if (!request.owner) request.owner = mainWindow_;
    if (messageBoxHost_) messageBoxHost_->ShowMessageBox(std::move(request));
  });
}

bool LauncherCore::BringGameToFront() {
  const platform::ConnectionId window = FindGameWindow();
  platform::MessagePortServer* port = port_.load();
  if (!window || !port) return false;
  return port->Send(window, platform::kRaiseWindowMessage, 1, 0);
}

// The lock is tested, not a process, so a game that something other than this launcher started
// counts as well.
bool LauncherCore::IsGameRunning() {
  return platform::FileLock::IsHeld(platform::RuntimePath(platform::kGameLockName));
}

// The order here is a contract: Exit sees the incoming state, the new kind and mode are published,
// the hook is told, and then Enter sees the outgoing state, still alive. A state that calls this
// from its own method is deleted before the call returns, so it must return without using its
// members.
void LauncherCore::ChangeState(std::unique_ptr<core::State> next) {
  const int from = KindOf(worker_.currentState.get());
  const int to = KindOf(next.get());
  if (from == to) {
    // Equal kinds with one pointer missing leave nothing to replace, and the test also keeps the
    // mode comparison below from reading through null.
    if (!worker_.currentState || !next) return;
    // With equal kinds, launcher mode against game mode gives true == false, so the change goes
    // ahead; two modes that are both not kLauncherMode give false == false, and the current state
    // stays.
    const bool sameModeClass =
        (worker_.currentState->mode == core::kLauncherMode) == (next->mode == core::kLauncherMode);
    if (sameModeClass) return;  // the new state is discarded
  }
  if (worker_.currentState) worker_.currentState->Exit(next.get());
  std::unique_ptr<core::State> old = std::move(worker_.currentState);
  worker_.currentState = std::move(next);
  // Counted for real replacements, not for discarded states, so a remembered count that still
  // matches proves the waiting state was not replaced.
  ++worker_.stateChangeCount;
  // Published before Enter, so whatever Enter triggers already reads the new kind.
  published_.currentKind = to;
  published_.currentMode = worker_.currentState ? worker_.currentState->mode : 0;
  if (wiring_.onStateChange) wiring_.onStateChange(from, to);
  if (worker_.currentState) worker_.currentState->Enter(old.get());
  // `old` is deleted here, before returning to a caller that may be that very state.
}

// The first state is created and updated in the same tick. Each pointer is tested right before its
// use because an Update may have replaced or stopped a state. The transfers are pumped last, after
// both states had their turn.
void LauncherCore::Tick() {
  const bool first = !worker_.pipelineStarted;
  worker_.pipelineStarted = true;
  if (first && wiring_.stateFactory.prepare)
    ChangeState(wiring_.stateFactory.prepare(core::kLauncherMode));
  if (worker_.currentState) worker_.currentState->Update();
  if (worker_.preDownloadState) worker_.preDownloadState->Update();
  transfer::HttpDownloader::Instance().Pump();
  // The installed-game test is passed as a callable, so OfflinePlay decides when the disk is
  // touched. Both files must be present: a folder with TALO.exe but no version map does not count
  // as installed.
  const bool offerChanged = offline_.Update([this] {
    const std::string game = GamePath();
    return util::IsFile(util::JoinPath(game, "version_map.txt")) &&
           util::IsFile(util::JoinPath(game, "TALO.exe"));
  });
  // Evaluated into its own variable, because inside the `||` below a changed offer would skip the
  // watch. GameWatch::Update reports an end once, and one refresh covers both events.
  const bool gameEnded = gameWatch_.Update();
  if (offerChanged || gameEnded) NotifyUi(WM_REFRESH_ACTION, 0, 0);
}

// The window handles the exit message inside this call, so its handler has finished before
// replaceHelperStarted is tested. The replaced flag is taken and cleared before that, so the value
// passed to the helper is the one from before the close.
void LauncherCore::RestartLauncher() {
  const bool replaced = published_.launcherReplaced.exchange(false);
  if (mainWindow_) mainWindow_->HandleMessage(WM_EXIT_LAUNCHER, 0, 0);
  // The shut-down that follows the close finds the hand-off done and starts no second one.
  if (user_.replaceHelperStarted) return;
  user_.replaceHelperStarted = true;
  if (published_.fontUpdatePending) platform::UninstallFonts();
  platform::StartReplaceHelper(util::JoinPath(".", "launcher.exe"), replaced);
}

// An empty text from the table counts as missing and falls through to the built-in English. An
// unknown key comes back unchanged, so "STRING_CANCEL" gives "Cancel" without a table while plain
// text such as "Hello" stays "Hello".
std::string LauncherCore::LanguageText(const std::string& key) const {
  if (wiring_.languageTable) {
    std::string text = wiring_.languageTable(key);
    if (!text.empty()) return text;
  }
  // Texts keep their %s for the caller to fill. The disk space text has three, in the order
  // folder, needed, free, and a changed text must keep that order.
  static const std::map<std::string, std::string> builtIn = {
      {"STRING_CANCEL", "Cancel"},
      {"STRING_CONFIRM", "OK"},
      {"STRING_ERROR_NOTICE", "Notice"},
      {"STRING_ERROR_RETRY", "Retry"},
      {"STRING_ERROR_UPDATE", "Update failed"},
      {"STRING_ERROR_CHECK_GAME_FAILED",
       "The game's files could not be checked. Repair the game and try again."},
      {"STRING_ERROR_DLC_CLOSE",
       "The pre-download of this version was interrupted. Its finished files are used and "
       "the rest is downloaded now."},
      {"STRING_ERROR_FOLDER_NOT_WRITABLE",
       "The folder %s cannot be written. Choose another folder or check its permissions."},
      {"STRING_ERROR_DISK_SPACE", "Not enough disk space in %s: %s needed, %s free."},
      {"STRING_ERROR_DLC_OCCUPIED", "The launcher is busy updating. Try again when it is done."},
      {"STRING_ERROR_DLC_OUTDATED", "The pre-download is older than the pending game update."},
      {"STRING_ERROR_DLC_LAST", "The pre-download is not newer than the installed game."},
      {"STRING_ERROR_DLC_FIRST", "Install the pending game update before the pre-download."},
      {"STRING_UPDATE_NOTICE", "Launcher update"},
      {"STRING_UPDATE_LAUNCHER",
       "A new version of the launcher is ready. Restart the launcher to use it?"},
  };
  const auto it = builtIn.find(key);
  return it != builtIn.end() ? it->second : key;
}

bool LauncherCore::ReloadCommonConfig() {
  if (user_.themeReader) return LoadCommonConfig(*user_.themeReader);
  // This reader ends with the function, so LoadCommonConfig must not keep a reference to it.
  kit::FolderResourceReader skin("./resources/themes/default");
  return LoadCommonConfig(skin);
}

void LauncherCore::AttachMessagePort(platform::MessagePortServer* port) { port_ = port; }

void LauncherCore::DeliverPortMessage(platform::ConnectionId from, std::uint32_t message,
                                      std::int64_t wParam, std::int64_t lParam) {
  // Any program of this user can connect: the window's own notifications never come from it.
  if (!IsClientMessage(message)) {
    util::Diagnose("message port", "dropped message " + std::to_string(message) +
                                       " from a client: not one a "
                                       "client sends");
    return;
  }
  // A client's window is its connection: the game announces itself with that handle.
  if (message == WM_GAME_WINDOW) lParam = static_cast<std::int64_t>(from);
  NotifyUi(message, wParam, lParam);
}

// The pointer is loaded once, so the null test and the calls use the same port. If window 5 has
// closed and 8 is announced meanwhile, the exchange fails and leaves 8 stored; this call still
// answers by class, and the next one finds 8. A window found by class is not stored, so it is
// looked up again each time.
platform::ConnectionId LauncherCore::FindGameWindow() {
  platform::MessagePortServer* port = port_.load();
  if (!port) return 0;
  platform::ConnectionId window = gameWindow_.load();
  if (window && port->IsConnected(window)) return window;
  // The announced window's connection has closed: forget it (unless a newer announcement
  // came meanwhile) and look for the game by its class.
  if (window) gameWindow_.compare_exchange_strong(window, 0);
  return port->FindByClass(kGameWindowClass);
}

}  // namespace core
