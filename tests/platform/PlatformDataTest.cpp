#include <gtest/gtest.h>

#include "platform/Autostart.h"
#include "platform/MachineData.h"
#include "platform/Spawn.h"
#include "platform/UserFolders.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"

namespace {

using namespace std::chrono_literals;

TEST(PlatformDataTest, AutostartEntryIsWrittenOncePerPath) {
  testing_support::TempFolder temp;
  // Declared after the folder, so the variables are back before it goes (also on a failure).
  const testing_support::ScopedUserFolders folders(temp.path());
  // The space, the double quotes and the dollar sign all need care in an Exec line. Reading the
  // entry back must undo the escaping and give this exact path.
  const std::string exe = "/opt/My \"Games\"/launcher $1.exe";
  EXPECT_EQ(platform::ReadAutostart("VNTLauncher"), "");
  EXPECT_EQ(platform::RegisterAutostart("VNTLauncher", exe), 1);
  EXPECT_EQ(platform::RegisterAutostart("VNTLauncher", exe), 0) << "same path: nothing written";
  EXPECT_EQ(platform::ReadAutostart("VNTLauncher"), exe);
  const std::string entry =
      testing_support::ReadText(temp / "config/autostart/VNTLauncher.desktop");
  EXPECT_NE(entry.find("Exec=\"/opt/My \\\"Games\\\"/launcher \\$1.exe\"\n"), std::string::npos)
      << entry;
  // Another path under the same name replaces the entry, so this counts as a write and returns 1
  // again.
  EXPECT_EQ(platform::RegisterAutostart("VNTLauncher", "/other/launcher.exe"), 1);
  EXPECT_TRUE(platform::UnregisterAutostart("VNTLauncher"));
  EXPECT_EQ(platform::ReadAutostart("VNTLauncher"), "");
}

TEST(PlatformDataTest, MachineValuesComeFromTheSystem) {
  EXPECT_FALSE(platform::SystemVersion().empty());
  EXPECT_FALSE(platform::ComputerName().empty());
#if defined(__x86_64__)
  EXPECT_FALSE(platform::CpuIdText().empty());
#endif
  for (const auto& address : platform::AdapterAddresses())
    EXPECT_NE(address, "00:00:00:00:00:00") << "loopback is left out";
  // LC_ALL outranks LC_MESSAGES, but an empty value counts as unset. Without this line a value
  // from the caller's environment would win.
  const testing_support::ScopedEnv all("LC_ALL", "");
  const testing_support::ScopedEnv messages("LC_MESSAGES", "es_ES.UTF-8");
  EXPECT_EQ(platform::UserLocaleName(), "es_ES.UTF-8");
}

TEST(PlatformDataTest, OnlyWebAndMailAddressesAreOpened) {
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "-h", "",
                              "http://example.com/\nx", "ms-settings:"})
    EXPECT_FALSE(platform::OpenAddress(address)) << address;
}

TEST(PlatformDataTest, SpawnedProgramGetsItsArgumentsAndFolderWithoutAShell) {
  testing_support::TempFolder temp;
  ASSERT_TRUE(util::CopyFileOver(TEST_HELPER_EXE, temp / "TALO.exe", 0755));
  util::CreateFolderTree(temp / "game folder");
  ASSERT_GT(
      platform::SpawnProgram(temp / "TALO.exe", {"a b", "$(touch x)", ""}, temp / "game folder"),
      0);
  const std::string record = temp / "game folder/record.txt";
  ASSERT_TRUE(testing_support::WaitFor([&] { return util::IsFile(record); }, 10s));
  // The record can exist before its text is complete, so this waits for the argument count too.
  // The comparison below decides the test.
  testing_support::WaitFor(
      [&] { return testing_support::ReadText(record).find("argc=4") != std::string::npos; }, 2s);
  // The count of 4 is the program name plus three arguments, the empty one included.
  EXPECT_EQ(testing_support::ReadText(record),
            "cwd=" + temp.path() + "/game folder\nargc=4\narg=[a b]\narg=[$(touch x)]\narg=[]\n");
  // A shell would have run the touch command and left this file behind.
  EXPECT_FALSE(util::IsFile(temp / "game folder/x"));
  EXPECT_EQ(platform::SpawnProgram(temp / "missing.exe", {}, ""), -1);
}

}  // namespace
