#include "app/Startup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "app/CommandLine.h"
#include "app/HeadlessMainWindow.h"
#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "loop/FrameworkThread.h"
#include "loop/ThreadRegistry.h"
#include "pipeline/States.h"
#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "platform/MessagePort.h"
#include "platform/SelfReplace.h"
#include "platform/UserFolders.h"
#include "resource/ResourceReader.h"
#include "transfer/HttpDownloader.h"
#include "util/Diagnostics.h"
#include "util/FileOps.h"

namespace app {

namespace {

constexpr char kInstanceComponent[] = "instance";
constexpr int kLockAttempts = 3;

// The UI loop while it runs, and whether a termination signal came, for the signal watcher.
// Both are set under the mutex, so a signal that comes while the loop is being set up is never
// lost, and the watcher quits the loop under it too: once the UI thread has taken the loop
// back, no Quit is still running on a loop that is about to go.
std::mutex runningUiLoopMutex;
std::atomic<kit::MessageLoop*> runningUiLoop{nullptr};
std::atomic<bool> terminationRequested{false};
std::atomic<int> terminationSignal{0};  // the first signal taken

// SIGTERM, SIGINT and SIGHUP end the UI loop, so the clean-up runs as on a normal close.
// The signals are blocked in every thread and taken by one watcher thread.
void WatchTerminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    int received = 0;
    while (sigwait(&signals, &received) == 0) {
      int none = 0;
      terminationSignal.compare_exchange_strong(none, received);
      std::lock_guard lock(runningUiLoopMutex);
      terminationRequested = true;
      if (kit::MessageLoop* loop = runningUiLoop.load()) loop->Quit();
    }
  }).detach();
}

class MiscThread : public kit::FrameworkThread {
 public:
  MiscThread() : FrameworkThread("MiscThread", std::make_unique<kit::PortableLoop>()) {}
  ~MiscThread() override { Stop(); }

 protected:
  void Init() override {
    kit::RegisterThread(kit::kWorkerThread, &loop());
    core::LauncherCore& core = core::LauncherCore::Instance();
    core.InitializeWorker();
    kit::PostRepeatingTask(
        kit::kWorkerThread, [&core] { core.Tick(); }, std::chrono::milliseconds(2), -1);
  }
  void Cleanup() override {
    core::LauncherCore::Instance().ShutdownWorker();
    kit::UnregisterThread(kit::kWorkerThread);
  }
};

class MainThread : public kit::FrameworkThread {
 public:
  // `ownsInstance`: this process holds the instance lock and so serves the message port.
  MainThread(std::unique_ptr<kit::MessageLoop> loop, const StartupHooks& hooks, bool ownsInstance)
      : FrameworkThread("MainThread", std::move(loop)),
        hooks_(hooks),
        ownsInstance_(ownsInstance) {}

 protected:
  void Init() override {
    core::LauncherCore& core = core::LauncherCore::Instance();
    core.InitUserData();
    kit::RegisterThread(kit::kUiThread, &loop());
    misc_ = std::make_unique<MiscThread>();
    misc_->Start();
    // The skin package comes with the windows; until then the skin folder on disk serves.
    core.ReloadCommonConfig();
    kit::PostRepeatingTask(
        kit::kUiThread, [&core] { core.NotifyUi(core::WM_UI_TICK, 0, 0); },
        std::chrono::milliseconds(500), -1);
    kit::MessageLoop* ui = &loop();
    auto quit = [ui] { ui->Quit(); };
    if (hooks_.makeMainWindow) {
      mainWindow_ = hooks_.makeMainWindow(quit);
      // A main window that could not be made has said why; the process ends.
      if (!mainWindow_) {
        failed_ = true;
        ui->Quit();
      }
    } else {
      mainWindow_ = std::make_unique<HeadlessMainWindow>(quit);
    }
    if (mainWindow_) core.RegisterMainWindow(mainWindow_.get());
    // Reachable once the main window exists, as a window other processes can find would be.
    if (ownsInstance_ && mainWindow_) {
      port_.Start(
          platform::RuntimePath(platform::kMessagePortName),
          [&core](platform::ConnectionId from, std::uint32_t message, std::int64_t wParam,
                  std::int64_t lParam) { core.DeliverPortMessage(from, message, wParam, lParam); });
      core.AttachMessagePort(&port_);
    }
    std::lock_guard lock(runningUiLoopMutex);
    runningUiLoop = ui;
    if (terminationRequested) ui->Quit();
  }

  void Cleanup() override {
    {
      std::lock_guard lock(runningUiLoopMutex);
      runningUiLoop = nullptr;
    }
    // Transfers still running stop at their next callback.
    transfer::HttpDownloader::Instance().Stop();
    misc_->Stop();
    misc_.reset();
    kit::UnregisterThread(kit::kUiThread);
    core::LauncherCore& core = core::LauncherCore::Instance();
    port_.Stop();
    core.AttachMessagePort(nullptr);
    core.RegisterMainWindow(nullptr);
    mainWindow_.reset();
    const bool replaced = core.Snapshot().launcherReplaced.load();
    if ((replaced || core.Snapshot().browserUpdatePending || core.Snapshot().fontUpdatePending) &&
        !std::exchange(core.User().replaceHelperStarted, true)) {
      if (core.Snapshot().fontUpdatePending) platform::UninstallFonts();
      platform::StartReplaceHelper("", replaced);
    }
  }

 public:
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
  const StartupHooks& hooks_;
  const bool ownsInstance_;
  platform::MessagePortServer port_;  // used by the worker too: stopped after it
  std::unique_ptr<MiscThread> misc_;
  std::unique_ptr<kit::MessageTarget> mainWindow_;
};

// A second start hands over to the first instance and ends.
int HandOverToFirstInstance() {
  platform::MessagePortClient client;
  if (client.Connect(platform::RuntimePath(platform::kMessagePortName), "launcher"))
    client.Send(core::WM_SHOW_LAUNCHER, 0, 0);
  return 0;
}

}  // namespace

int TerminationSignal() { return terminationSignal.load(); }

int RunNormal(const StartupHooks& hooks) {
  // Two launchers must never share the update folder: without the lock nothing runs.
  const platform::RuntimeFolderChoice choice = platform::ChooseRuntimeFolder();
  if (choice.folder.empty()) {
    util::Diagnose(kInstanceComponent,
                   "no folder of this account's own can hold the single-instance lock (" +
                       choice.passedOver + "); the launcher does not start");
    return kExitNoInstanceLock;
  }
  if (!choice.passedOver.empty())
    util::Diagnose(kInstanceComponent, "the single-instance lock and the message port are in " +
                                           choice.folder + ": " + choice.passedOver);
  const std::string lockPath = choice.folder + "/" + platform::kInstanceLockName;
  std::optional<platform::FileLock> instanceLock;
  int lockError = 0;
  // Looking whether a lock is held takes it for a moment: another process looking just then
  // is not a holder, so the lock is tried again.
  for (int attempt = 0; attempt < kLockAttempts && !instanceLock; ++attempt) {
    instanceLock = platform::FileLock::TryAcquire(lockPath);
    lockError = errno;
    if (!instanceLock && platform::FileLock::IsHeld(lockPath))
      return hooks.onInstanceHeld ? hooks.onInstanceHeld() : HandOverToFirstInstance();
  }
  if (!instanceLock) {
    util::Diagnose(kInstanceComponent, "the single-instance lock " + lockPath +
                                           " cannot be taken (" + std::strerror(lockError) +
                                           "); the launcher does not start");
    return kExitNoInstanceLock;
  }

  pipeline::InstallPipeline(core::LauncherCore::Instance());
  WatchTerminationSignals();
  // The embedded browser runs only where its runtime folder exists; without it pages that
  // need it stay empty and everything else works.
  const bool browserAvailable = util::IsFolder("./cef");
  (void)browserAvailable;

  std::unique_ptr<kit::MessageLoop> uiLoop =
      hooks.makeUiLoop ? hooks.makeUiLoop() : std::make_unique<kit::PortableLoop>();
  // The windows' loop could not start (no display): it has said what to use instead.
  if (!uiLoop) return kExitNoUiLoop;
  MainThread mainThread(std::move(uiLoop), hooks, instanceLock.has_value());
  mainThread.RunOnCurrentThread();
  return mainThread.failed() ? kExitNoMainWindow : 0;
}

int LauncherMain(const std::vector<std::string>& arguments, const StartupHooks& hooks) {
  // Every launcher path is relative to the executable's folder. Should it be unknown, the
  // current folder stays and serves as the launcher folder.
  [[maybe_unused]] const int changed = ::chdir(platform::BaseFolder().c_str());
  SetStartupCommandLine(ParseCommandLine(arguments));
  const CommandLine& line = StartupCommandLine();
  switch (line.mode) {
    case LaunchMode::kReplace:
      platform::RunReplaceMode(line.source, line.target, line.restartProgram, kReplaceWaitMs);
    case LaunchMode::kMakeVersion:
      core::MakeVersionMap(line.versionText);
      return 0;
    case LaunchMode::kNormal:
      break;
  }
  return RunNormal(hooks);
}

}  // namespace app
