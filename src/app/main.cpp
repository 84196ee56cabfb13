// launcher.exe: the launcher with its windows (a build without Qt runs the headless stand-in).
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Startup.h"
#ifdef LAUNCHER_WITH_WINDOWS
#include "ui/KitStartup.h"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  app::StartupHooks hooks;
#ifdef LAUNCHER_WITH_WINDOWS
  hooks.makeUiLoop = [] { return ui::MakeUiLoop(); };
  ui::InstallLanguageHook();
  hooks.makeMainWindow = [](std::function<void()> quit) {
    // Read when the hook runs, not while it is being set up: LauncherMain receives the arguments
    // only after the hooks are filled.
    const app::CommandLine& line = app::StartupCommandLine();
    std::optional<std::string> rendering;
    // Without the option the optional stays empty, which keeps "not given" distinct from a value
    // that was given.
    if (line.renderingGiven) rendering = line.rendering;
    return ui::OpenMainWindow(std::move(quit), rendering);
  };
#endif
  return app::LauncherMain(arguments, hooks);
}
