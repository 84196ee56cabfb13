// launcher.exe
#include <string>
#include <vector>

#include "app/Startup.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  return app::LauncherMain(arguments, app::StartupHooks{});
}
