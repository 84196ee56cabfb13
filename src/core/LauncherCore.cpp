#include "core/LauncherCore.h"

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

std::unique_ptr<LauncherCore>& Holder() {
  static std::unique_ptr<LauncherCore> holder;
  return holder;
}

int KindOf(const core::State* state) { return state ? state->Kind() : core::kNoState; }

}  // namespace

LauncherCore& LauncherCore::Instance() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!Holder()) Holder() = std::make_unique<LauncherCore>();
  });
  return *Holder();
}

void LauncherCore::ResetForTesting() { Holder() = std::make_unique<LauncherCore>(); }

LauncherCore::~LauncherCore() = default;

void LauncherCore::InitializeWorker() {
  transfer::DownloaderSettings settings;
  settings.gateUrls = serviceSettings.GateURLs;
  settings.trackUrl = serviceSettings.TrackURL;
  settings.caFile = serviceSettings.CaFile;
  settings.proxy = serviceSettings.Proxy;
  settings.downloadLimit = userSettings.downloadLimit;
  settings.downloadSpeed = userSettings.downloadSpeed;
  settings.predlcLimit = userSettings.predlcLimit;
  settings.predlcSpeed = userSettings.predlcSpeed;
  transfer::DownloaderHooks hooks;
  hooks.onProgress = [this](std::int64_t total, std::int64_t done) {
    NotifyUi(WM_DOWNLOAD_PROGRESS, total, done);
  };
  hooks.onSpeed = [this](std::int64_t seconds, std::int64_t speed) {
    NotifyUi(WM_DOWNLOAD_SPEED, seconds, speed);
  };
  hooks.onPaused = [this](bool paused) { NotifyUi(WM_DOWNLOAD_PAUSED, 0, paused ? 1 : 0); };
  hooks.onRetry = [this](const std::string& path, int attempt, int attempts,
                         const std::string& reason) {
    if (onDownloadRetry) onDownloadRetry(path, attempt, attempts, reason);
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
  onSpeedLimitChanged = [](bool game, int limit) {
    kit::PostTask(kit::kWorkerThread, [game, limit] {
      transfer::HttpDownloader::Instance().SetSpeedLimit(
          game ? transfer::LimitMode::kGameFiles : transfer::LimitMode::kPreDownload, limit > 0,
          limit);
    });
  };
  onSettingsChanged = [](const std::string& autostart, const std::string& close, int download,
                         int predownload) {
    core::ReportSettings(autostart, close, download, predownload);
  };
  launcherReplaced = false;
  browserUpdatePending = false;
  fontUpdatePending = false;
  announceLauncherUpdate = true;
  skinChange = 0;
  playRequested = false;
  for (const char* slot : kVersionMapSlots) ResetVersionMap(slot);
  util::ListSubfolders(platform::PredownloadFolder(), predownloadFolders);
  LoadLocalLauncherVersion();
  LoadLocalGameVersion();
}

void LauncherCore::ShutdownWorker() {
  transfer::HttpDownloader::Instance().ShutdownDownloader();
  currentState.reset();
  preDownloadState.reset();
  currentKind = core::kNoState;
  versionMaps.clear();
}

void LauncherCore::RegisterMainWindow(kit::MessageTarget* window) {
  mainWindow = window;
  messageBoxHost = dynamic_cast<MessageBoxHost*>(window);
}

void LauncherCore::NotifyUi(std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
  kit::PostTask(kit::kUiThread, [this, message, wParam, lParam] {
    if (mainWindow) mainWindow->HandleMessage(message, wParam, lParam);
  });
}

void LauncherCore::NotifyGame(std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
  kit::PostTask(kit::kWorkerThread, [this, message, wParam, lParam] {
    const platform::ConnectionId window = FindGameWindow();
    platform::MessagePortServer* port = port_.load();
    if (window && port) port->Send(window, message, wParam, lParam);
  });
}

void LauncherCore::StartLauncherPipeline() {
  playRequested = false;
  kit::PostTask(kit::kWorkerThread, [this] {
    if (stateFactory.prepare) ChangeState(stateFactory.prepare(core::kLauncherMode));
  });
}

void LauncherCore::StartGamePipeline(bool play) {
  playRequested = play;
  kit::PostTask(kit::kWorkerThread, [this] {
    if (stateFactory.prepare) ChangeState(stateFactory.prepare(core::kGameMode));
  });
}

void LauncherCore::StartPreDownload() {
  kit::PostTask(kit::kWorkerThread, [this] {
    if (preDownloadState || !stateFactory.preDownload) return;
    preDownloadState = stateFactory.preDownload();
    if (preDownloadState) preDownloadState->Enter(nullptr);
  });
}

void LauncherCore::StopPreDownload(bool now) {
  auto stop = [this] {
    if (!preDownloadState) return;
    preDownloadState->Exit(nullptr);
    preDownloadState.reset();
  };
  if (now) {
    stop();
  } else {
    kit::PostTask(kit::kWorkerThread, stop);
  }
}

void LauncherCore::RunGame(const std::string& arguments) {
  const std::string folder = GamePath();
  platform::RunProgram(util::JoinPath(folder, "TALO.exe"), {arguments}, folder);
  core::ReportLauncherStep("rungame", "", "", "", "pre_install", false);
}

void LauncherCore::ShowMessage(kit::MessageTarget* owner, const std::string& title,
                               const std::string& text, const std::string& cancelButton,
                               const std::string& confirmButton,
                               std::function<void(int)> completion) {
  MessageBoxRequest request{owner, title, text, cancelButton, confirmButton, std::move(completion)};
  kit::PostTask(kit::kUiThread, [this, request = std::move(request)]() mutable {
    if (!request.owner) request.owner = mainWindow;
    if (messageBoxHost) messageBoxHost->ShowMessageBox(std::move(request));
  });
}

bool LauncherCore::BringGameToFront() {
  const platform::ConnectionId window = FindGameWindow();
  platform::MessagePortServer* port = port_.load();
  if (!window || !port) return false;
  return port->Send(window, platform::kRaiseWindowMessage, 1, 0);
}

bool LauncherCore::IsGameRunning() {
  return platform::FileLock::IsHeld(platform::RuntimePath(platform::kGameLockName));
}

void LauncherCore::ChangeState(std::unique_ptr<core::State> next) {
  const int from = KindOf(currentState.get());
  const int to = KindOf(next.get());
  if (from == to) {
    if (!currentState || !next) return;
    const bool sameModeClass =
        (currentState->mode == core::kLauncherMode) == (next->mode == core::kLauncherMode);
    if (sameModeClass) return;  // the new state is discarded
  }
  if (currentState) currentState->Exit(next.get());
  std::unique_ptr<core::State> old = std::move(currentState);
  currentState = std::move(next);
  ++stateChangeCount;
  currentKind = to;
  currentMode = currentState ? currentState->mode : 0;
  if (onStateChange) onStateChange(from, to);
  if (currentState) currentState->Enter(old.get());
  // `old` is deleted here, before returning to a caller that may be that very state.
}

void LauncherCore::Tick() {
  if (!pipelineStarted.exchange(true) && stateFactory.prepare)
    ChangeState(stateFactory.prepare(core::kLauncherMode));
  if (currentState) currentState->Update();
  if (preDownloadState) preDownloadState->Update();
  transfer::HttpDownloader::Instance().Pump();
}

void LauncherCore::RestartLauncher() {
  const bool replaced = launcherReplaced.exchange(false);
  if (mainWindow) mainWindow->HandleMessage(WM_EXIT_LAUNCHER, 0, 0);
  // The shut-down that follows the close finds the hand-off done and starts no second one.
  if (replaceHelperStarted.exchange(true)) return;
  if (fontUpdatePending) platform::UninstallFonts();
  platform::StartReplaceHelper(util::JoinPath(".", "launcher.exe"), replaced);
}

std::string LauncherCore::LanguageText(const std::string& key) const {
  if (languageTable) {
    std::string text = languageTable(key);
    if (!text.empty()) return text;
  }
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
  if (themeReader) return LoadCommonConfig(*themeReader);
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

platform::ConnectionId LauncherCore::FindGameWindow() {
  platform::MessagePortServer* port = port_.load();
  if (!port) return 0;
  platform::ConnectionId window = gameWindow.load();
  if (window && port->IsConnected(window)) return window;
  // The announced window's connection has closed: forget it (unless a newer announcement
  // came meanwhile) and look for the game by its class.
  if (window) gameWindow.compare_exchange_strong(window, 0);
  return port->FindByClass(kGameWindowClass);
}

}  // namespace core
