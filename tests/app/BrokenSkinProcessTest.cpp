// launcher.exe with a damaged or hostile "resources.zip" beside it: the package is set aside
// with one line on stderr and the launcher runs on the package built into it, so its own
// update check can still bring a mended package. Off screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/FileLock.h"
#include "platform/MessagePort.h"
#include "platform/UserFolders.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "support/ZipWriter.h"
#include "util/FileOps.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::ZipEntry;

// Each case that writes a zip puts its damage into this one entry.
constexpr const char* kMainSkin = "resources/themes/default/main/skin.xml";

struct BrokenCase {
  const char* name;
  std::vector<ZipEntry> (*entries)();  // empty: "resources.zip" is not a zip archive
};

// The text stops midway, so the root element is never closed, while the zip around it stays well
// formed.
std::vector<ZipEntry> SkinCutInHalf() {
  const std::string shipped = ReadText(SOURCE_DIR "/resources/themes/default/main/skin.xml");
  return {{kMainSkin, shipped.substr(0, shipped.size() / 2)}};
}

// Each opening tag has its closing one, so depth is the only trouble: 200000 times 6 and 7
// characters make about 2.6 million, a modest size.
std::vector<ZipEntry> SkinNestedTwoHundredThousandLevels() {
  std::string text = "<Window size=\"100,100\">";
  for (int i = 0; i < 200000; ++i) text += "<VBox>";
  for (int i = 0; i < 200000; ++i) text += "</VBox>";
  return {{kMainSkin, text + "</Window>"}};
}

// Two includes at each level double the work: without a guard, level 10 alone would ask for 1024
// copies.
std::vector<ZipEntry> SkinIncludingItselfTwice() {
  return {
      {kMainSkin,
       R"(<Window size="100,100"><VBox><Include source="skin.xml"/><Include source="skin.xml"/></VBox></Window>)"}};
}

// The entry holds 24 characters but states 2^60 bytes, more than a reader could ever reserve.
std::vector<ZipEntry> SkinClaimingTwoToTheSixty() {
  return {ZipEntry(kMainSkin, "<Window><VBox/></Window>").Stating(1ull << 60)};
}

// The empty list is a signal: the test then writes plain text in place of an archive.
std::vector<ZipEntry> NotAZip() { return {}; }

// GoogleTest finds this by its name and parameter type, and prints the case's name instead of the
// struct's bytes.
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class BrokenSkinProcessTest : public ::testing::TestWithParam<BrokenCase> {
 protected:
  BrokenSkinProcessTest() {
    // Child processes inherit the environment, so the folders are redirected before a launcher
    // starts.
    testing_support::IsolateUserFolders(user.path());
    EXPECT_TRUE(util::CopyFileOver(LAUNCHER_EXE, launcher / "launcher.exe", 0755));
  }
  TempFolder user;
  TempFolder launcher;
};

TEST_P(BrokenSkinProcessTest, RunsOnTheBuiltInPackageAndSaysSoOnce) {
  const BrokenCase& c = GetParam();
  const std::vector<ZipEntry> entries = c.entries();
  if (entries.empty())
    testing_support::WriteText(launcher / "resources.zip", "not a zip archive");
  else
    ASSERT_TRUE(testing_support::WriteRawZip(launcher / "resources.zip", entries));

  const std::string log = user / "out.txt";
  ChildProcess child(launcher / "launcher.exe", {}, launcher.path(), log);
  const std::string socket = platform::RuntimePath(platform::kMessagePortName);
  // The port opens once the main window stands.
  const bool windowOpened =
      testing_support::WaitFor([&] { return ::access(socket.c_str(), F_OK) == 0; }, 60s);
  // If the port never opened, no signal is sent, and Wait reports how the launcher ended by
  // itself.
  if (windowOpened) child.Signal(SIGTERM);
  const int code = child.Wait(30s);
  const std::string output = ReadText(log);
  EXPECT_TRUE(windowOpened) << "exit code " << code << "\n" << output.substr(0, 2000);
  EXPECT_EQ(code, 0) << output.substr(0, 2000);

  std::vector<std::string> lines;
  // A last line without a newline counts too: find gives npos, min turns it into the size, and
  // start then passes the end.
  for (std::size_t start = 0; start < output.size();) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  // rfind with position 0 tests only the line's beginning. A line that meets both conditions
  // counts once; a fault told in two such lines gives 2 and fails.
  const auto aboutPackage = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("resources.zip") != std::string::npos || line.rfind("kit:", 0) == 0;
  });
  EXPECT_EQ(aboutPackage, 1) << output.substr(0, 2000);
  EXPECT_NE(output.find("built-in"), std::string::npos) << output.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, BrokenSkinProcessTest,
    ::testing::Values(BrokenCase{"SkinCutInHalf", SkinCutInHalf},
                      BrokenCase{"SkinNestedTwoHundredThousandLevels",
                                 SkinNestedTwoHundredThousandLevels},
                      BrokenCase{"SkinIncludingItselfTwice", SkinIncludingItselfTwice},
                      BrokenCase{"SkinClaimingTwoToTheSixty", SkinClaimingTwoToTheSixty},
                      BrokenCase{"NotAZip", NotAZip}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
