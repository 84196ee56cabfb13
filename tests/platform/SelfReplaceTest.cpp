/*
 * Tests how staged files move from ./update into the launcher folder and the user's font folder,
 * and how built-in fonts are installed and removed. A test stages files, writes a list naming
 * them, runs the update and then looks at three things: the target, the staged copy and the list.
 * Whether the list survives is the key result, because a list that is still there is what a later
 * run works from. The fixture gives each test its own launcher and user folders, so relative paths
 * such as ./update are private to it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Fonts.h"
#include "platform/Resources.h"
#include "platform/SelfReplace.h"
#include "platform/UserFolders.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"
#include "util/Json.h"

namespace {

using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WriteText;

// A launcher folder as the current folder, with its user folders isolated.
class SelfReplaceTest : public ::testing::Test {
 protected:
  // The relative ./update below lands in the temporary launcher folder only because current has
  // already switched to it in the initializer list.
  SelfReplaceTest() : current(launcher.path()) {
    testing_support::IsolateUserFolders(user.path());
    util::CreateFolderTree("./update");
  }
  // Writes a file below ./update and creates its parent folders first: cef/locales/en.pak needs
  // ./update/cef/locales. A bare name such as LomaN.ttf works too, since the prefix supplies the
  // slash that rfind looks for.
  void Stage(const std::string& relative, const std::string& text) {
    const std::string path = "./update/" + relative;
    util::CreateFolderTree(path.substr(0, path.rfind('/')));
    WriteText(path, text);
  }

  // The order of these members matters. current needs launcher to exist, and as the last member it
  // is destroyed first, so the process leaves the folder before it is deleted.
  TempFolder launcher;
  TempFolder user;
  testing_support::ScopedCurrentFolder current;
};

TEST_F(SelfReplaceTest, CefUpdateCopiesIntoNewFoldersAndDeletesTheList) {
  Stage("cef/locales/en.pak", "pak");
  Stage("cef/libcef.so", "lib");
  // cef/missing.bin is listed but was not staged, which makes one copy fail.
  util::WriteStringListFile("./update/cef_update.txt",
                            {"cef/locales/en.pak", "cef/libcef.so", "cef/missing.bin"});
  platform::ApplyCefUpdate();
  EXPECT_EQ(ReadText("./cef/locales/en.pak"), "pak");
  EXPECT_EQ(ReadText("./cef/libcef.so"), "lib");
  // The staged file is gone after the update, so it was moved in effect and not just copied.
  EXPECT_FALSE(util::IsFile("./update/cef/libcef.so"));
  EXPECT_FALSE(util::IsFile("./update/cef_update.txt"));  // a failed copy is passed over
}

TEST_F(SelfReplaceTest, ListsWithEscapingEntriesAreRefusedAndKept) {
  Stage("cef/ok.bin", "ok");
  const std::vector<std::string> bad{"cef/ok.bin", "../escaped.bin", "/tmp/abs.bin"};
  util::WriteStringListFile("./update/cef_update.txt", bad);
  util::WriteStringListFile("./update/font_update.txt", {"../../evil.ttf"});
  platform::ApplyCefUpdate();
  platform::ApplyFontUpdate();
  // The valid entry stands before the escaping ones and is still applied; refusal does not undo
  // it.
  EXPECT_EQ(ReadText("./cef/ok.bin"), "ok");
  EXPECT_FALSE(util::IsFile("../escaped.bin"));
  EXPECT_TRUE(util::IsFile("./update/cef_update.txt"));
  EXPECT_TRUE(util::IsFile("./update/font_update.txt"));
}

TEST_F(SelfReplaceTest, EmptyListStaysInPlace) {
  util::WriteStringListFile("./update/cef_update.txt", {});
  platform::ApplyCefUpdate();
  // An empty list is stored as the text null, and the update leaves that file as it was.
  EXPECT_EQ(ReadText("./update/cef_update.txt"), "null");
}

TEST_F(SelfReplaceTest, FontUpdateKeepsItsListWhileAFontCannotBeCopied) {
  const std::string fonts = platform::FontFolder();
  Stage("LomaN.ttf", "new loma");
  Stage("LomaB.ttf", "new loma bold");
  util::CreateFolderTree(fonts + "/LomaB.ttf");  // in the way: the copy fails
  util::WriteStringListFile("./update/font_update.txt", {"LomaN.ttf", "LomaB.ttf"});
  platform::ApplyFontUpdate();
  // A font goes to two places, the user's font folder and the launcher folder. Its staged copy is
  // removed once that is done, while the blocked font keeps its own for the next attempt.
  EXPECT_EQ(ReadText(fonts + "/LomaN.ttf"), "new loma");
  EXPECT_EQ(ReadText("./LomaN.ttf"), "new loma");
  EXPECT_FALSE(util::IsFile("./update/LomaN.ttf"));
  EXPECT_TRUE(util::IsFile("./update/LomaB.ttf"));
  EXPECT_TRUE(util::IsFile("./update/font_update.txt"));

  // With the folder gone the copy can succeed. LomaN.ttf is still listed although its staged file
  // was used up in the first run, so a listed font without a staged file must not keep the list
  // alive.
  util::DeleteFolderTree(fonts + "/LomaB.ttf");
  platform::ApplyFontUpdate();  // the next attempt finishes the list
  EXPECT_EQ(ReadText(fonts + "/LomaB.ttf"), "new loma bold");
  EXPECT_FALSE(util::IsFile("./update/font_update.txt"));
}

TEST_F(SelfReplaceTest, InstallFontsWritesMissingFontsAndLeavesExistingOnes) {
  // Static storage keeps the bytes valid for as long as they stay registered. The registered size
  // is 10, as sizeof counts 11 with the closing zero.
  static const unsigned char kBytes[] = "font bytes";
  for (const auto& row : platform::kFontTable)
    platform::RegisterResource("FONTS", row.resource, {kBytes, sizeof kBytes - 1});
  const std::string fonts = platform::FontFolder();
  util::CreateFolderTree(fonts);
  // Two fonts get special treatment: LomaB.ttf already exists and must keep its text, while
  // LomaN.ttf has a pending update that must win over the built-in bytes.
  WriteText(fonts + "/LomaB.ttf", "user's own");
  Stage("LomaN.ttf", "updated");
  util::WriteStringListFile("./update/font_update.txt", {"LomaN.ttf"});

  EXPECT_EQ(platform::InstallFonts(), 1);
  EXPECT_EQ(ReadText(fonts + "/SourceHanSansCNBold.ttf"), "font bytes");
  EXPECT_EQ(ReadText(fonts + "/LomaB.ttf"), "user's own");
  EXPECT_EQ(ReadText(fonts + "/LomaN.ttf"), "updated") << "the pending font update ran last";

  platform::UninstallFonts();
  for (const auto& row : platform::kFontTable) EXPECT_FALSE(util::IsFile(fonts + "/" + row.file));

  // With one resource gone InstallFonts reports 0, yet the fonts written before that row stay on
  // disk; there is no rollback.
  platform::UnregisterResource("FONTS", 142);
  EXPECT_EQ(platform::InstallFonts(), 0);
  EXPECT_TRUE(util::IsFile(fonts + "/SourceHanSansCNRegular.ttf")) << "rows before it were done";
  // Registrations are not tied to the fixture, so the test takes them back itself to keep them
  // from later tests in this process.
  for (const auto& row : platform::kFontTable) platform::UnregisterResource("FONTS", row.resource);
}

}  // namespace
