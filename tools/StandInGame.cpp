// TALO.exe stand-in: behaves like the game towards the launcher. It holds the game instance
// lock, introduces itself on the launcher's message port as "UnityWndClass", announces its
// window, asks for the pre-download status, progress and speed, and records what it was
// started with and every message it receives in "talo_record.txt" of its working folder.
// It ends on SIGTERM or SIGINT, or after TALO_SECONDS seconds (default 30).
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/FileLock.h"
#include "platform/MessagePort.h"
#include "util/FileOps.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void Stop(int) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  std::string record = "argc=" + std::to_string(argc) + "\n";
  for (int i = 1; i < argc; ++i) record += "arg=[" + std::string(argv[i]) + "]\n";
  char folder[4096] = {};
  if (::getcwd(folder, sizeof folder)) record += "cwd=" + std::string(folder) + "\n";
  const std::string recordPath = "talo_record.txt";
  util::WriteWholeFile(recordPath, record);

  auto lock = platform::FileLock::TryAcquire(platform::RuntimePath(platform::kGameLockName));
  if (!lock) return 3;  // another game runs
  const char* seconds = std::getenv("TALO_SECONDS");
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 30);
  platform::MessagePortClient port;
  if (port.Connect(platform::RuntimePath(platform::kMessagePortName), "UnityWndClass")) {
    port.Send(2525, 0, 0);  // WM_GAME_WINDOW
    port.Send(2526, 0, 0);  // WM_GAME_ASK_PREDLC
    port.Send(2528, 0, 0);  // WM_GAME_ASK_PROGRESS
    port.Send(2530, 0, 0);  // WM_GAME_ASK_SPEED
  }
  while (!stopRequested && std::chrono::steady_clock::now() < until) {
    std::uint32_t message = 0;
    std::int64_t wParam = 0, lParam = 0;
    if (port.Receive(message, wParam, lParam, std::chrono::milliseconds(100))) {
      record += "message=" + std::to_string(message) + " " + std::to_string(wParam) + " " +
                std::to_string(lParam) + "\n";
      util::WriteFileAtomically(recordPath, record, 0644, util::Durability::kRenameOnly);
    }
  }
  return 0;
}
