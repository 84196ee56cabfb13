#include "app/ConsoleMainWindow.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <iostream>

#include "core/ActionOffer.h"
#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "loop/ThreadRegistry.h"
#include "pipeline/GameFolder.h"
#include "transfer/HttpDownloader.h"
#include "util/Diagnostics.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace app {

namespace {

const char* StageName(int kind) {
  switch (kind) {
    case core::kPrepare:
      return "Checking the installed files";
    case core::kRequestRemote:
      return "Fetching the version map";
    case core::kCheckVersion:
      return "Comparing versions";
    case core::kDownloadFiles:
      return "Downloading";
    case core::kApplyUpdate:
      return "Applying the update";
    default:
      return nullptr;
  }
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

ConsoleMainWindow* activeWindow = nullptr;  // UI thread

// Bytes of one printed line; room for a long folder path and an error's excerpt.
constexpr std::size_t kLineLimit = 4096;

// Installed, or an install or update that stopped short and can be finished.
bool GameIsInstalled(core::LauncherCore& core) {
  return core.IsGameInstalled("") ||
         util::IsFile(util::JoinPath(core.GamePath(), "version_map.txt")) ||
         core.HasTmpGameVersionMap();
}

}  // namespace

ConsoleMainWindow::ConsoleMainWindow(ConsoleOptions options, int* exitCode,
                                     std::function<void()> quit)
    : HeadlessMainWindow(quit),
      options_(std::move(options)),
      exitCode_(exitCode),
      quit_(std::move(quit)) {
  interactive_ = ::isatty(STDIN_FILENO) && ::isatty(::fileno(options_.out));
  activeWindow = this;
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (options_.command == ConsoleCommand::kInstall && !options_.gameFolder.empty()) {
    util::CreateFolderTree(options_.gameFolder);
    core.SetGamePath(options_.gameFolder);
    // Stored only once it passes the pre-flight: a folder that cannot take the game fails this
    // run (the pipeline says why) and the next run still finds the game where it is.
    std::string unusable;
    if (pipeline::PrepareGameFolder(options_.gameFolder, unusable)) core.SaveUserSettings();
    // The worker reads the installed version of the new folder before the pipeline runs.
    kit::PostTask(kit::kWorkerThread, [&core] { core.LoadLocalGameVersion(); });
  }
  std::fprintf(options_.out, "Game folder: %s\n", core.GamePath().c_str());
  std::fprintf(options_.out, "Checking for a launcher update\n");
  std::fflush(options_.out);
}

ConsoleMainWindow::~ConsoleMainWindow() { activeWindow = nullptr; }

std::int64_t ConsoleMainWindow::HandleMessage(std::uint32_t message, std::int64_t wParam,
                                              std::int64_t lParam) {
  switch (message) {
    case core::WM_CHECK_PROGRESS:
      if (phase_ == Phase::kCommand && commandRunning_) ShowProgress(lParam, 100);
      break;
    case core::WM_DOWNLOAD_PROGRESS:
      total_ = wParam;
      done_ = lParam;
      if (phase_ == Phase::kCommand && commandRunning_) ShowProgress(done_, total_);
      break;
    case core::WM_DOWNLOAD_SPEED:
      secondsLeft_ = wParam;
      speed_ = lParam;
      if (phase_ == Phase::kCommand && commandRunning_) ShowProgress(done_, total_);
      break;
    case core::WM_DOWNLOAD_PAUSED:
      if (phase_ == Phase::kCommand) {
        EndProgressLine();
        std::fprintf(options_.out, "%s\n", lParam == 1 ? "Paused" : "Resumed");
        std::fflush(options_.out);
      }
      break;
    case core::WM_PREDLC_PAGE:
      OnPredownloadPage(wParam, lParam);
      break;
    case core::WM_EXIT_LAUNCHER:
      if (phase_ != Phase::kDone)
        Finish(3, "The launcher restarts to finish its own update; run the command again.");
      return 0;
    case core::WM_UI_TICK:
      OnTick();
      break;
    case core::WM_HIDE_LAUNCHER:
      // The game starts now: its time to take the lock counts from here, not from the request,
      // which may have waited behind the worker's other work.
      if (phase_ == Phase::kGame && gameWaitTicks_ > 0) gameWaitTicks_ = 0;
      break;
    case core::WM_STATE_CHANGED:
    case core::WM_REFRESH_ACTION:
      PlayOfflineWhenOffered();
      break;
    default:
      break;
  }
  return HeadlessMainWindow::HandleMessage(message, wParam, lParam);
}

void ConsoleMainWindow::OnTick() {
  if (phase_ == Phase::kCommand && options_.command == ConsoleCommand::kPredownload &&
      interactive_) {
    // Enter pauses and resumes the transfers.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) == 1) {
      std::string line;
      std::getline(std::cin, line);
      kit::PostTask(kit::kWorkerThread, [] { transfer::HttpDownloader::Instance().TogglePause(); });
    }
  }
  if (phase_ != Phase::kGame) return;
  // The game takes its instance lock when it starts; the launcher stays while it runs.
  const bool running = core::LauncherCore::IsGameRunning();
  if (running) gameWaitTicks_ = -1;
  if (!running && gameWaitTicks_ < 0) return Finish(0, "The game has ended.");
  if (!running && gameWaitTicks_ >= 0 && ++gameWaitTicks_ > 20)
    return Finish(1, "The game did not start.");
  if (running && !options_.waitForGame) Finish(0, "The game runs.");
}

void ConsoleMainWindow::PlayOfflineWhenOffered() {
  // Only before the command's own game pipeline runs: offline play is not offered during one.
  if (options_.command != ConsoleCommand::kPlay ||
      (phase_ != Phase::kLauncherCheck && phase_ != Phase::kCommand) ||
      core::CurrentActionModel().offer != core::ActionOffer::kOfflinePlay)
    return;
  core::LauncherCore& core = core::LauncherCore::Instance();
  EndProgressLine();
  if (core::LauncherCore::IsGameRunning()) {
    core.BringGameToFront();
    return Finish(0, "The game is already running.");
  }
  std::fprintf(options_.out,
               "Offline: the publisher does not answer; starting the installed game as it is\n");
  std::fflush(options_.out);
  phase_ = Phase::kGame;
  gameWaitTicks_ = 0;
  core.PlayOffline();
  core::ReportPlayerAction(core::PlayerAction::kPlay);
}

void ConsoleMainWindow::OnPredownloadPage(std::int64_t page, std::int64_t argument) {
  if (phase_ != Phase::kCommand || options_.command != ConsoleCommand::kPredownload) return;
  core::LauncherCore& core = core::LauncherCore::Instance();
  const std::string version = core.Snapshot().predownloadTarget.Get();
  if (page == core::kPreDlcPageDownload && argument == core::kPreDlcPageDownloading) {
    EndProgressLine();
    std::fprintf(options_.out, "Pre-downloading version %s%s\n", version.c_str(),
                 interactive_ ? " (Enter pauses and resumes)" : "");
    std::fflush(options_.out);
  } else if (page == core::kPreDlcPageFinish) {
    Finish(0, "Pre-download of version " + version + " is complete.");
  } else if (page == core::kPreDlcPageBefore) {
    // An offer before the command's own request (on its way from StartCommand) comes from the
    // launcher's own check: the command asks for the download itself next.
    if (!commandRunning_) return;
    // The command's request always downloads; the offer page comes from a check the launcher
    // had started on its own just before (the request found it running and was dropped): ask
    // again now that it is over.
    if (commandRunning_ && ++offerPagesSeen_ <= 2) {
      core.Asks().predownloadRequested = true;
      core.StartPreDownload();
      return;
    }
    Finish(0, "Version " + version + " is offered for pre-download.");
  } else if (page == core::kPreDlcPageEmpty) {
    // A failure's message box comes right after this page; it is shown first.
    kit::PostTask(kit::kWorkerThread, [this] {
      kit::PostTask(kit::kUiThread, [this] {
        if (phase_ == Phase::kCommand) Finish(2, "No pre-download is offered.");
      });
    });
  }
}

void ConsoleMainWindow::StateEntered(int kind, int mode) {
  if (activeWindow) activeWindow->OnStateEntered(kind, mode);
}

void ConsoleMainWindow::Retrying(const std::string& path, int attempt, int attempts,
                                 const std::string& reason) {
  ConsoleMainWindow* window = activeWindow;
  if (!window || window->phase_ == Phase::kDone) return;
  window->EndProgressLine();
  // Both come from the server's side: cut and cleaned like every server text.
  std::fprintf(window->options_.out, "retrying %d of %d: %s (%s)\n", attempt, attempts,
               util::SafeExcerpt(path, 256).c_str(), util::SafeExcerpt(reason, 160).c_str());
  std::fflush(window->options_.out);
}

void ConsoleMainWindow::OnStateEntered(int kind, int mode) {
  if (phase_ == Phase::kLauncherCheck) {
    if (kind != core::kEnterGame) return;
    phase_ = Phase::kCommand;
    // A round trip through the worker thread: the launcher's own update notice, posted by the
    // ready state, is answered before the command starts.
    kit::PostTask(kit::kWorkerThread,
                  [this] { kit::PostTask(kit::kUiThread, [this] { StartCommand(); }); });
    return;
  }
  if (phase_ != Phase::kCommand) return;
  // The command's own run begins with the game-mode preparation.
  if (kind == core::kPrepare && mode == core::kGameMode) commandRunning_ = true;
  if (!commandRunning_) return;
  lastKind_ = kind;
  if (const char* stage = StageName(kind)) {
    EndProgressLine();
    std::fprintf(options_.out, "%s\n", stage);
    std::fflush(options_.out);
    return;
  }
  if (kind != core::kEnterGame) return;  // errors arrive as message boxes
  if (options_.command == ConsoleCommand::kPlay) {
    EndProgressLine();
    phase_ = Phase::kGame;
    return;
  }
  core::LauncherCore& core = core::LauncherCore::Instance();
  const std::string version = core.Snapshot().localGameVersion.Get();
  Finish(0, "Ready: game version " + (version.empty() ? std::string("(none)") : version) + " in " +
                core.GamePath());
}

void ConsoleMainWindow::StartCommand() {
  if (phase_ != Phase::kCommand) return;
  core::LauncherCore& core = core::LauncherCore::Instance();
  const bool installed = GameIsInstalled(core);
  // The same usage events as the window's action button for the same request.
  const bool unfinished = core.HasTmpGameVersionMap();
  switch (options_.command) {
    case ConsoleCommand::kInstall:
      core.StartGamePipeline(false);
      core::ReportPlayerAction(unfinished  ? core::PlayerAction::kContinue
                               : installed ? core::PlayerAction::kUpdate
                                           : core::PlayerAction::kInstall);
      break;
    case ConsoleCommand::kUpdate:
      if (!installed)
        return Finish(2, "No game is installed in " + core.GamePath() + "; use install.");
      core.StartGamePipeline(false);
      core::ReportPlayerAction(unfinished ? core::PlayerAction::kContinue
                                          : core::PlayerAction::kUpdate);
      break;
    case ConsoleCommand::kVerify:
      if (!installed)
        return Finish(2, "No game is installed in " + core.GamePath() + "; use install.");
      core.RepairGameFiles();
      break;
    case ConsoleCommand::kPlay:
      if (!installed)
        return Finish(2, "No game is installed in " + core.GamePath() + "; use install.");
      if (core::LauncherCore::IsGameRunning()) {
        core.BringGameToFront();
        return Finish(0, "The game is already running.");
      }
      core.StartGamePipeline(true);
      core::ReportPlayerAction(core::PlayerAction::kPlay);
      break;
    case ConsoleCommand::kPredownload:
      if (core.Snapshot().localGameVersion.Get().empty())
        return Finish(2, "No game is installed in " + core.GamePath() + "; use install.");
      std::fprintf(options_.out, "Checking for a pre-download\n");
      std::fflush(options_.out);
      core.Asks().predownloadUserPaused = false;
      core.Asks().predownloadRequested = true;
      commandRunning_ = true;
      core.StartPreDownload();
      break;
  }
}

void ConsoleMainWindow::ShowMessageBox(core::MessageBoxRequest request) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  const std::string title = util::SafeExcerpt(core.LanguageText(request.title), kLineLimit);
  const std::string text = util::SafeExcerpt(core.LanguageText(request.text), kLineLimit);
  EndProgressLine();
  // The error state's box, or the pre-download's failure: the command failed. Nobody retries
  // in a script.
  const bool predownloadFailed = options_.command == ConsoleCommand::kPredownload &&
                                 request.title == "STRING_ERROR_NOTICE" &&
                                 request.cancelButton.empty();
  if (phase_ == Phase::kCommand &&
      ((commandRunning_ && lastKind_ == core::kException) || predownloadFailed)) {
    if (request.completion) request.completion(0);
    return Finish(1, "Error: " + text);
  }
  std::fprintf(options_.out, "%s: %s\n", title.c_str(), text.c_str());
  int answer = 1;
  if (!request.cancelButton.empty()) answer = Ask(request) ? 1 : 0;
  if (!request.cancelButton.empty())
    std::fprintf(options_.out, "-> %s\n",
                 core.LanguageText(answer ? request.confirmButton : request.cancelButton).c_str());
  std::fflush(options_.out);
  if (request.completion) request.completion(answer);
  if (request.text == "STRING_ERROR_CHECK_GAME_FAILED" && phase_ != Phase::kDone)
    Finish(1, "Error: the game's version map cannot be read; run verify.");
}

bool ConsoleMainWindow::Ask(const core::MessageBoxRequest& request) {
  if (options_.yes) return true;
  if (!interactive_) return false;
  core::LauncherCore& core = core::LauncherCore::Instance();
  std::fprintf(options_.out, "%s / %s? [y/N] ", core.LanguageText(request.confirmButton).c_str(),
               core.LanguageText(request.cancelButton).c_str());
  std::fflush(options_.out);
  std::string line;
  if (!std::getline(std::cin, line)) return false;
  return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}

void ConsoleMainWindow::ShowProgress(std::int64_t done, std::int64_t total) {
  if (total <= 0) return;
  const int percent = static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
  const bool bytes = total > 100 || lastKind_ == core::kDownloadFiles;
  std::string line;
  if (bytes) {
    line = Trimmed(util::SizeText(done)) + " / " + Trimmed(util::SizeText(total));
    if (speed_ > 0) line += "  " + Trimmed(util::SizeText(speed_)) + "/s";
    if (secondsLeft_ >= 0 && speed_ > 0)
      line += "  " + util::FormatDuration(secondsLeft_) + " left";
  }
  const int width = 30;
  const int filled = percent * width / 100;
  const std::string bar = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
  if (interactive_) {
    std::fprintf(options_.out, "\r%s %3d%%  %-48s", bar.c_str(), percent, line.c_str());
    progressShown_ = true;
  } else if (percent / 10 != lastPercentPrinted_ / 10 || lastPercentPrinted_ < 0) {
    std::fprintf(options_.out, "%s %3d%%  %s\n", bar.c_str(), percent, line.c_str());
  } else {
    return;
  }
  lastPercentPrinted_ = percent;
  std::fflush(options_.out);
}

void ConsoleMainWindow::EndProgressLine() {
  if (progressShown_) std::fputc('\n', options_.out);
  progressShown_ = false;
  lastPercentPrinted_ = -1;
}

void ConsoleMainWindow::Finish(int code, const std::string& line) {
  EndProgressLine();
  // The line may quote a server (an error's text, a version): never a terminal command.
  std::fprintf(code == 0 || code == 3 ? options_.out : stderr, "%s\n",
               util::SafeExcerpt(line, kLineLimit).c_str());
  std::fflush(options_.out);
  *exitCode_ = code;
  phase_ = Phase::kDone;
  // The window posts the queued usage events while it waits in the ready state; a command
  // ends there, so it posts them now, beside the posts still on their way, for a bounded time,
  // on the worker that queued them. A signal meanwhile ends the run at once.
  const bool posted = kit::PostTask(kit::kWorkerThread, [quit = quit_] {
    transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(2);
    core::TelemetryQueue& queue = core::QueuedReports();
    while (std::optional<std::string> body = queue.TakeFront())
      downloader.RequestPostJson(*body, nullptr, seconds(2));
    while (downloader.Running() && downloader.PostsInFlight() > 0 && steady_clock::now() < deadline)
      downloader.Pump();
    kit::PostTask(kit::kUiThread, quit);
  });
  if (!posted) quit_();
}

}  // namespace app
