// The launcher's core with its UI and worker threads, its message port and a headless main
// window, run inside the test process in a launcher folder, on a test clock, so the ready
// state's periods (minutes, hours) are driven by the test instead of waited for.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/HeadlessMainWindow.h"
#include "platform/MessagePort.h"
#include "support/RegisteredThread.h"
#include "support/TempFolder.h"
#include "util/TickClock.h"

namespace testing_support {

// Records the messages and message boxes that reach the main window; answers boxes with 0.
class RecordingMainWindow : public app::HeadlessMainWindow {
 public:
  RecordingMainWindow() : HeadlessMainWindow([] {}) {}
  std::int64_t HandleMessage(std::uint32_t message, std::int64_t wParam,
                             std::int64_t lParam) override;
  void ShowMessageBox(core::MessageBoxRequest request) override;
  bool Saw(std::uint32_t message, std::int64_t wParam);
  // The lParams of every `message` seen, in order.
  std::vector<std::int64_t> LParamsOf(std::uint32_t message);
  std::vector<std::string> Boxes();
  void Clear();

 private:
  std::mutex mutex_;
  std::vector<std::array<std::int64_t, 3>> messages_;
  std::vector<std::string> boxes_;
};

// A game that announced its window on the launcher's port; records what the launcher sends.
class FakeGame {
 public:
  FakeGame();
  bool connected() const { return connected_; }
  void Send(std::uint32_t message) { port_.Send(message, 0, 0); }
  // Waits for a message with this number (and this lParam, when given).
  bool WaitFor(std::uint32_t message, std::optional<std::int64_t> lParam,
               std::chrono::milliseconds timeout);

 private:
  platform::MessagePortClient port_;
  bool connected_ = false;
};

class InProcessLauncher {
 public:
  // Starts in `launcherFolder` (the current folder for the object's life), clock at 1 s.
  explicit InProcessLauncher(const std::string& launcherFolder);
  ~InProcessLauncher();

  // Waits until the ready state is current.
  bool WaitReady(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Runs `task` on the worker thread and waits for it.
  void OnWorker(std::function<void()> task);
  // Waits until the worker and then the UI thread have run everything posted before: what
  // the worker posted to the UI has then reached the window.
  void Drain();
  // Waits until the worker has ticked the states `ticks` more times (false past `timeout`):
  // what the pipeline would do on its own by then has been done.
  bool WaitTicks(int ticks, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  util::ManualTickClock clock{1000};
  RecordingMainWindow window;

 private:
  ScopedCurrentFolder folder_;
  platform::MessagePortServer port_;
  RegisteredThread ui_{0};
  RegisteredThread worker_{1};
};

}  // namespace testing_support
