/*
 * Checks the readers that supply skin files, from a zip on disk, a zip in memory or a plain
 * folder, and the order in which SelectPackage chooses among them. Each test builds its archives
 * in a temporary folder and reads entries back through Read. The built-in package is registered
 * with the platform and not with the fixture, so TearDown withdraws it before the next test.
 */
#include <gtest/gtest.h>

#include "kit/Package.h"
#include "kit/PackageSelection.h"
#include "kit/TestZip.h"
#include "platform/Resources.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"

namespace {

using testing_support::TempFolder;
using testing_support::WriteText;

const char* kSkinPath = "resources/themes/default/main/skin.xml";

class PackageTest : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the registered bytes still exist when the
  // resource is withdrawn. Tests that registered nothing pass through here too.
  void TearDown() override {
    platform::UnregisterResource(kit::kBuiltInPackageType, kit::kBuiltInPackageNumber);
  }
  std::string MakeZip(const std::string& name, const std::string& skin) {
    const std::string path = folder / name;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(kit_test::WriteZip(path, {{kSkinPath, skin}, {"resources/lang/en.ini", "A = 1"}}));
    return path;
  }
  // Turns a failed read into a marker text, so a missing file and an empty one give different
  // results.
  static std::string Read(kit::ResourceReader& reader, const std::string& path) {
    std::string bytes;
    return reader.ReadFile(path, bytes) ? bytes : "<missing>";
  }
  TempFolder folder;
};

// Backslashes, doubled slashes and a ".." that stays inside the root all lead to the same entry:
// public/../main becomes main. A path that starts with ".." or "/" is refused, even though the
// rest of it names an existing entry.
TEST_F(PackageTest, LooksUpNormalisedPathsAndNeverLeavesTheRoot) {
  auto package = kit::Package::OpenFile(MakeZip("p.zip", "<Window/>"));
  ASSERT_TRUE(package);
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"resources/themes/default/main/skin.xml", "<Window/>"},
      {"resources\\themes\\default\\main\\skin.xml", "<Window/>"},
      {"resources//themes/default//main/skin.xml", "<Window/>"},
      {"resources/themes/default/public/../main/skin.xml", "<Window/>"},
      {"../resources/themes/default/main/skin.xml", "<missing>"},
      {"/resources/themes/default/main/skin.xml", "<missing>"},
      {"resources/themes/default/main/other.xml", "<missing>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(*package, c.path), c.expected) << c.path;
  EXPECT_TRUE(package->Contains("resources\\lang\\en.ini"));
}

TEST_F(PackageTest, OpensFromMemoryAndRefusesNonZip) {
  std::string bytes;
  ASSERT_TRUE(util::ReadWholeFile(MakeZip("p.zip", "mem"), bytes));
  auto package = kit::Package::OpenMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(package);
  EXPECT_EQ(Read(*package, kSkinPath), "mem");
  const std::string junk = "not a zip archive";
  EXPECT_FALSE(kit::Package::OpenMemory(junk.data(), junk.size()));
  WriteText(folder / "junk.zip", junk);
  EXPECT_FALSE(kit::Package::OpenFile(folder / "junk.zip"));
  // A file that does not exist gives the same empty result as one that is no zip.
  EXPECT_FALSE(kit::Package::OpenFile(folder / "missing.zip"));
}

TEST_F(PackageTest, FolderReaderNormalisesToo) {
  util::CreateFolderTree(folder / "resources/themes/default/main");
  WriteText(folder / kSkinPath, "disk");
  kit::FolderResourceReader reader(folder.path());
  EXPECT_EQ(Read(reader, "resources\\themes//default\\main\\skin.xml"), "disk");
  EXPECT_EQ(Read(reader, "resources/../../outside.txt"), "<missing>");
}

class PackageSelectionTest : public PackageTest {
 protected:
  // The resource is described by a pointer and a size, so the bytes are kept in a member that
  // lasts beyond this call.
  void RegisterBuiltIn(const std::string& skin) {
    ASSERT_TRUE(util::ReadWholeFile(MakeZip("builtin.zip", skin), builtIn_));
    platform::RegisterResource(
        kit::kBuiltInPackageType, kit::kBuiltInPackageNumber,
        {reinterpret_cast<const unsigned char*>(builtIn_.data()), builtIn_.size()});
  }
  std::string builtIn_;
};

TEST_F(PackageSelectionTest, ZipBesideLauncherWinsThroughItsCopy) {
  // Registered although it must lose: without it the test would not show that the zip beside the
  // launcher comes first.
  RegisterBuiltIn("built-in");
  util::CreateFolderTree(folder / "launcher");
  MakeZip("launcher/resources.zip", "beside");
  const auto selected = kit::SelectPackage(folder / "launcher", folder / "launcher/update");
  EXPECT_EQ(selected.source, kit::PackageSource::kBesideLauncher);
  EXPECT_EQ(Read(*selected.reader, "resources\\themes\\default\\main\\\\skin.xml"), "beside");
  // SelectPackage made this copy in the folder passed as its second argument, which the test did
  // not create.
  EXPECT_TRUE(util::IsFile(folder / "launcher/update/tmp_resources.zip"));
  // The copy is what is open: the original can be replaced meanwhile.
  EXPECT_TRUE(util::DeleteFile(folder / "launcher/resources.zip"));
  EXPECT_EQ(Read(*selected.reader, kSkinPath), "beside");
}

TEST_F(PackageSelectionTest, BuiltInWithoutZipOrWithBrokenZip) {
  RegisterBuiltIn("built-in");
  util::CreateFolderTree(folder / "a");
  auto selected = kit::SelectPackage(folder / "a", folder / "a/update");
  EXPECT_EQ(selected.source, kit::PackageSource::kBuiltIn);
  EXPECT_EQ(Read(*selected.reader, kSkinPath), "built-in");

  // An unreadable zip is treated like an absent one: selection goes on to the built-in package.
  WriteText(folder / "a/resources.zip", "broken");
  selected = kit::SelectPackage(folder / "a", folder / "a/update");
  EXPECT_EQ(selected.source, kit::PackageSource::kBuiltIn);
}

// The last resort: no zip in the folder and no built-in resource registered, so files are read
// from the tree under the first argument. A resource left over from another test would be chosen
// instead.
TEST_F(PackageSelectionTest, DiskTreeWhenNoPackageAtAll) {
  util::CreateFolderTree(folder / "resources/themes/default/main");
  WriteText(folder / kSkinPath, "disk");
  const auto selected = kit::SelectPackage(folder.path(), folder / "update");
  EXPECT_EQ(selected.source, kit::PackageSource::kFolder);
  EXPECT_EQ(Read(*selected.reader, kSkinPath), "disk");
}

}  // namespace
