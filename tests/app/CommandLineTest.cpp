/*
 * Feeds argument lists to the command line parser and compares the result with a table, field by
 * field. The first argument is the program name, so the mode word is at index 1 and its operands
 * follow. A row that leaves out its last columns expects an empty version and neither language nor
 * rendering given.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {

using app::LaunchMode;
using Args = std::vector<std::string>;

TEST(CommandLineTest, ModesByCountAndExactWord) {
  // A language of 31 characters is taken and one of 32 is ignored. The table keeps a pointer into
  // long31, so the string must live as long as the table does.
  const std::string long32(32, 'x');
  const std::string long31(31, 'x');
  struct Case {
    Args args;
    LaunchMode mode;
    const char* version = "";
    const char* language = nullptr;   // nullptr: not given
    const char* rendering = nullptr;  // nullptr: not given
  } cases[] = {
      {{"l"}, LaunchMode::kNormal},
      {{"l", "replace", "s", "t", "p"}, LaunchMode::kReplace},
      {{"l", "replace", "", "", ""}, LaunchMode::kReplace},
      {{"l", "replace", "s", "t"}, LaunchMode::kNormal},
      {{"l", "Replace", "s", "t", "p"}, LaunchMode::kNormal},
      {{"l", "make_version", "1.2.3"}, LaunchMode::kMakeVersion, "1.2.3"},
      {{"l", "make_version", ""}, LaunchMode::kMakeVersion, "1.0.0"},
      {{"l", "make_version"}, LaunchMode::kNormal},
      {{"l", "make_version", "1", "2"}, LaunchMode::kNormal},
      {{"l", "MAKE_VERSION", "1"}, LaunchMode::kNormal},
      {{"l", "set_language", "de"}, LaunchMode::kNormal, "", "de"},
      {{"l", "set_language", ""}, LaunchMode::kNormal},
      {{"l", "set_language", "fr", "taa"}, LaunchMode::kNormal, "", "fr", "taa"},
      {{"l", "set_language", "", "off"}, LaunchMode::kNormal, "", nullptr, "off"},
      {{"l", "set_language", "fr", "taa", "x"}, LaunchMode::kNormal},
      {{"l", "set_language", long31}, LaunchMode::kNormal, "", long31.c_str()},
      {{"l", "set_language", long32}, LaunchMode::kNormal},
      {{"l", "other", "a", "b", "c"}, LaunchMode::kNormal},
  };
  for (const auto& c : cases) {
    const auto line = app::ParseCommandLine(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(line.mode, c.mode) << label;
    EXPECT_EQ(line.versionText, c.version) << label;
    EXPECT_EQ(line.languageGiven, c.language != nullptr) << label;
    EXPECT_EQ(line.language, c.language ? c.language : "") << label;
    EXPECT_EQ(line.renderingGiven, c.rendering != nullptr) << label;
    EXPECT_EQ(line.rendering, c.rendering ? c.rendering : "") << label;
    // Both replace rows have five arguments, so indices 2 to 4 exist; for the shorter rows these
    // reads would run past the end.
    if (c.mode == LaunchMode::kReplace) {
      EXPECT_EQ(line.source, c.args[2]);
      EXPECT_EQ(line.target, c.args[3]);
      EXPECT_EQ(line.restartProgram, c.args[4]);
    }
  }
}

}  // namespace
