// What launcher.exe needs before its first window: the Qt application (or a clear refusal
// where no display can be opened), the skin package, the fonts, the language table shared
// with the worker, the common configuration read through the package, and the reload after
// an update replaced the package. UI thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "loop/MessageLoop.h"
#include "loop/MessageTarget.h"

namespace ui {

// Exit code of launcher.exe where no display can be opened.
inline constexpr int kExitNoDisplay = 3;

// The UI loop with the Qt application it runs; null, after printing why and what to use
// instead (launcher-cli), when no display can be opened.
std::unique_ptr<kit::MessageLoop> MakeUiLoop();

// Lets the core's texts come from the language table the windows publish (empty until they
// have). The worker reads the hook, so it is installed before the worker starts.
void InstallLanguageHook();

// Selects the package, starts the skin in the settled language, applies the fonts, reads the
// common configuration through the package, connects the reload hook and opens the main
// window. `renderOverride` is the text rendering the command line asked for. Null when the
// main window's skin cannot be built.
std::unique_ptr<kit::MessageTarget> OpenMainWindow(std::function<void()> quit,
                                                   std::optional<std::string> renderOverride);

// After an update changed "resources.zip": the package is selected again and every window
// redrawn from it.
void ReloadSkinPackage();

}  // namespace ui
