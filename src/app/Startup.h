// The process entry: launcher folder, command-line modes, the single-instance rule, and the
// two threads (MainThread, the UI thread, on the initial thread; MiscThread, the worker).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loop/MessageLoop.h"
#include "loop/MessageTarget.h"

namespace app {

// What the executable plugs in: the windows exist only where the kit is linked.
struct StartupHooks {
  // The UI thread's loop; a PortableLoop when not given. Null ends the start with
  // kExitNoUiLoop (no display: the hook has told the player what to use instead).
  std::function<std::unique_ptr<kit::MessageLoop>()> makeUiLoop;
  // Creates and shows the main window on the UI thread; `quit` ends the UI loop. A headless
  // stand-in is used when not given; null ends the process with kExitNoMainWindow.
  std::function<std::unique_ptr<kit::MessageTarget>(std::function<void()> quit)> makeMainWindow;
  // Called instead of the hand-over to the first instance when another launcher runs; its
  // result is the exit code.
  std::function<int()> onInstanceHeld;
};

// Runs the whole process life for `arguments` (argument 0 included); returns the exit code.
int LauncherMain(const std::vector<std::string>& arguments, const StartupHooks& hooks);

// The normal mode in the current folder: the single-instance rule, the two threads and the
// main window, until the UI loop ends.
int RunNormal(const StartupHooks& hooks);

// The termination signal (SIGTERM, SIGINT, SIGHUP) that ended the run; 0: none came.
int TerminationSignal();

// Exit code when the windows could not start: no display could be opened.
inline constexpr int kExitNoUiLoop = 3;
// Exit code when no single-instance lock can be taken: the launcher never runs unlocked.
inline constexpr int kExitNoInstanceLock = 4;
// Exit code when the main window could not be built, not even from the built-in skin package.
inline constexpr int kExitNoMainWindow = 5;

// The pause replace mode makes before it touches the old launcher's files.
inline constexpr int kReplaceWaitMs = 4000;

}  // namespace app
