// The command line: modes are chosen by the argument count and the exact, case-sensitive
// argument 1. Results are written once, before any thread starts.
#pragma once

#include <string>
#include <vector>

namespace app {

enum class LaunchMode {
  kNormal,       // the launcher with its windows
  kReplace,      // launcher_temp.exe: replace the executable, apply lists, restart, delete self
  kMakeVersion,  // publishing tool: write the launcher's version map and end
};

struct CommandLine {
  LaunchMode mode = LaunchMode::kNormal;
  // Replace mode: source file, target file, program to start afterwards (each may be empty).
  std::string source;
  std::string target;
  std::string restartProgram;
  // make_version: the version text ("1.0.0" when empty).
  std::string versionText;
  // set_language overrides; a value longer than 31 characters is not taken.
  bool languageGiven = false;
  std::string language;
  bool renderingGiven = false;
  std::string rendering;
};

// `arguments` includes argument 0, the program path.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The command line of this process, recorded once at start before any thread exists.
void SetStartupCommandLine(CommandLine line);
const CommandLine& StartupCommandLine();

}  // namespace app
