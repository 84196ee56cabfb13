/*
 * Hosts the launcher core in the test process: the constructor resets the core singleton, starts a
 * UI and a worker thread, attaches a recording window and a message port, then lets the worker
 * tick the pipeline. Messages sent by a client such as FakeGame enter through the port and are
 * delivered to the core. Tests synchronise by posting tasks to a thread's loop and blocking on a
 * promise. The destructor takes this apart and resets the singletons, so one launcher must be gone
 * before the next is built.
 */
#include "e2e/InProcessLauncher.h"

#include <future>

#include "core/LauncherCore.h"
#include "loop/ThreadRegistry.h"
#include "pipeline/States.h"
#include "platform/FileLock.h"
#include "support/ChildProcess.h"
#include "transfer/HttpDownloader.h"

namespace testing_support {

std::int64_t RecordingMainWindow::HandleMessage(std::uint32_t message, std::int64_t wParam,
                                                std::int64_t lParam) {
  {
    // The lock covers only the record. Were it still held in the base handler, a handler that sent
    // this window another message would deadlock on the non-recursive mutex.
    std::lock_guard lock(mutex_);
    messages_.push_back({message, wParam, lParam});
  }
  return HeadlessMainWindow::HandleMessage(message, wParam, lParam);
}

void RecordingMainWindow::ShowMessageBox(core::MessageBoxRequest request) {
  {
    std::lock_guard lock(mutex_);
    boxes_.push_back(request.title + "|" + request.text);
  }
  if (request.completion) request.completion(0);
}

bool RecordingMainWindow::Saw(std::uint32_t message, std::int64_t wParam) {
  std::lock_guard lock(mutex_);
  for (const auto& m : messages_)
    if (m[0] == message && m[1] == wParam) return true;
  return false;
}

std::vector<std::int64_t> RecordingMainWindow::LParamsOf(std::uint32_t message) {
  std::lock_guard lock(mutex_);
  std::vector<std::int64_t> found;
  for (const auto& m : messages_)
    if (m[0] == message) found.push_back(m[2]);
  return found;
}

std::vector<std::string> RecordingMainWindow::Boxes() {
  std::lock_guard lock(mutex_);
  return boxes_;
}

void RecordingMainWindow::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
  boxes_.clear();
}

FakeGame::FakeGame() {
  connected_ = port_.Connect(platform::RuntimePath(platform::kMessagePortName), "UnityWndClass");
  if (connected_) port_.Send(2525, 0, 0);  // WM_GAME_WINDOW
}

bool FakeGame::WaitFor(std::uint32_t message, std::optional<std::int64_t> lParam,
                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Receives in slices of 100 ms so that the deadline is looked at again. Messages that do not
  // match are consumed and lost to later calls, so a test must wait for messages in the order they
  // arrive.
  while (std::chrono::steady_clock::now() < deadline) {
    std::uint32_t got = 0;
    std::int64_t wParam = 0, gotLParam = 0;
    if (!port_.Receive(got, wParam, gotLParam, std::chrono::milliseconds(100))) continue;
    if (got == message && (!lParam || *lParam == gotLParam)) return true;
  }
  return false;
}

InProcessLauncher::InProcessLauncher(const std::string& launcherFolder) : folder_(launcherFolder) {
  util::SetTickClockForTesting(&clock);
  core::LauncherCore::ResetForTesting();
  transfer::HttpDownloader::ResetForTesting();
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.InitUserData();
  ui_.Start();
  worker_.Start();
  // An empty task returns only once the worker's loop runs posted tasks.
  OnWorker([] {});
  std::promise<void> registered;
  kit::PostTask(kit::kUiThread, [&] {
    core.RegisterMainWindow(&window);
    registered.set_value();
  });
  registered.get_future().wait();
  // The port opens after the window is registered, so an early client finds the core with its
  // window in place.
  port_.Start(
      platform::RuntimePath(platform::kMessagePortName),
      [&core](platform::ConnectionId from, std::uint32_t message, std::int64_t wParam,
              std::int64_t lParam) { core.DeliverPortMessage(from, message, wParam, lParam); });
  core.AttachMessagePort(&port_);
  OnWorker([&core] {
    core.InitializeWorker();
    pipeline::InstallPipeline(core);
    // WaitTicks counts with the same 2 ms period, so the two must change together.
    kit::PostRepeatingTask(
        kit::kWorkerThread, [&core] { core.Tick(); }, std::chrono::milliseconds(2), -1);
  });
}

InProcessLauncher::~InProcessLauncher() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  // The shutdown needs the worker's loop, so it comes before the threads stop. The clock is
  // detached last, when no launcher thread can read it.
  OnWorker([&core] { core.ShutdownWorker(); });
  worker_.Stop();
  ui_.Stop();
  port_.Stop();
  core.AttachMessagePort(nullptr);
  util::SetTickClockForTesting(nullptr);
  core::LauncherCore::ResetForTesting();
  transfer::HttpDownloader::ResetForTesting();
}

bool InProcessLauncher::WaitReady(std::chrono::milliseconds timeout) {
  return testing_support::WaitFor(
      [] {
        return core::LauncherCore::Instance().Snapshot().currentKind.load() == core::kEnterGame;
      },
      timeout);
}

void InProcessLauncher::OnWorker(std::function<void()> task) {
  std::promise<void> done;
  // Capturing by reference is sound because the caller blocks until the task has run. Called on
  // the worker itself, this would wait forever.
  kit::PostTask(kit::kWorkerThread, [&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

void InProcessLauncher::Drain() {
  OnWorker([] {});
  std::promise<void> done;
  kit::PostTask(kit::kUiThread, [&] { done.set_value(); });
  done.get_future().wait();
}

bool InProcessLauncher::WaitTicks(int ticks, std::chrono::milliseconds timeout) {
  // A repeating task of the tick's period on the worker's loop: timers run by due time, so
  // its last run comes after as many ticks.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  // The counter and the promise are shared with the task because it may still run after a timeout
  // has ended this call.
  auto runs = std::make_shared<int>(0);
  kit::PostRepeatingTask(
      kit::kWorkerThread,
      [done, runs, ticks] {
        if (++*runs == ticks) done->set_value();
      },
      std::chrono::milliseconds(2), ticks);
  return future.wait_for(timeout) == std::future_status::ready;
}

}  // namespace testing_support
