/*
 * Turns the process arguments into a CommandLine and holds one copy for the whole process. A mode
 * needs both its word and its exact argument count; otherwise the defaults stay and the launch is
 * normal. The stored copy has no lock, so it must be set before other threads read it.
 */
#include "app/CommandLine.h"

namespace app {

namespace {

constexpr std::size_t kOverrideLimit = 31;  // characters an override may hold

// A refused value leaves both the flag and the target untouched.
void TakeOverride(const std::string& value, bool& given, std::string& target) {
  if (value.empty() || value.size() > kOverrideLimit) return;
  given = true;
  target = value;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  const std::size_t count = arguments.size();
  if (count < 2) return line;
  const std::string& word = arguments[1];
  if (count == 5 && word == "replace") {
    line.mode = LaunchMode::kReplace;
    line.source = arguments[2];
    line.target = arguments[3];
    line.restartProgram = arguments[4];
  } else if (count == 3 && word == "make_version") {
    line.mode = LaunchMode::kMakeVersion;
    line.versionText = arguments[2].empty() ? "1.0.0" : arguments[2];
  } else if ((count == 3 || count == 4) && word == "set_language") {
    // The mode stays kNormal, and each override is judged separately: a refused language does not
    // block the rendering.
    TakeOverride(arguments[2], line.languageGiven, line.language);
    if (count == 4) TakeOverride(arguments[3], line.renderingGiven, line.rendering);
  }
  return line;
}

namespace {
CommandLine startupLine;
}  // namespace

void SetStartupCommandLine(CommandLine line) { startupLine = std::move(line); }

const CommandLine& StartupCommandLine() { return startupLine; }

}  // namespace app
