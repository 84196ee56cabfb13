/*
 * Tests reading skin packages from zip files, memory and folders, and the choice between them at
 * start-up. The fixture writes small archives into a temporary folder, and tests read entries back
 * through the common ResourceReader interface. Damaged archives are written raw, so that the size
 * an entry states can differ from what it holds. The selection tests also register a built-in
 * package, which the fixture removes after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>

#include "kit/Package.h"
#include "kit/PackageSelection.h"
#include "kit/TestZip.h"
#include "platform/Resources.h"
#include "support/TempFolder.h"
#include "support/ZipWriter.h"
#include "util/FileOps.h"

namespace {

using testing_support::TempFolder;
using testing_support::WriteText;
using testing_support::ZipEntry;
using testing_support::ZipMethod;

const char* kSkinPath = "resources/themes/default/main/skin.xml";

class PackageTest : public ::testing::Test {
 protected:
  // Runs for tests that registered nothing as well. A built-in package left behind would be found
  // by the test that expects the folder tree to be used.
  void TearDown() override {
    platform::UnregisterResource(kit::kBuiltInPackageType, kit::kBuiltInPackageNumber);
  }
  // `name` may contain a folder, as in "launcher/resources.zip"; callers create that folder first.
  std::string MakeZip(const std::string& name, const std::string& skin) {
    const std::string path = folder / name;
    EXPECT_TRUE(kit_test::WriteZip(path, {{kSkinPath, skin}, {"resources/lang/en.ini", "A = 1"}}));
    return path;
  }
  // The marker keeps a failed read apart from a file that is present but empty.
  static std::string Read(kit::ResourceReader& reader, const std::string& path) {
    std::string bytes;
    return reader.ReadFile(path, bytes) ? bytes : "<missing>";
  }
  TempFolder folder;
};

// Backslashes, doubled slashes and a ".." that stays inside the root lead to the same entry. A
// path that begins with ".." or "/" is refused even though the rest of it names an existing file.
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
  // Refusal shows as a null package, the same for bad bytes in memory, a bad file and a missing
  // file.
  const std::string junk = "not a zip archive";
  EXPECT_FALSE(kit::Package::OpenMemory(junk.data(), junk.size()));
  WriteText(folder / "junk.zip", junk);
  EXPECT_FALSE(kit::Package::OpenFile(folder / "junk.zip"));
  EXPECT_FALSE(kit::Package::OpenFile(folder / "missing.zip"));
}

TEST_F(PackageTest, FolderReaderNormalisesToo) {
  util::CreateFolderTree(folder / "resources/themes/default/main");
  WriteText(folder / kSkinPath, "disk");
  kit::FolderResourceReader reader(folder.path());
  EXPECT_EQ(Read(reader, "resources\\themes//default\\main\\skin.xml"), "disk");
  EXPECT_EQ(Read(reader, "resources/../../outside.txt"), "<missing>");
}

// The peak of this process's resident memory since the last ResetPeakMemory, in bytes.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
// VmHWM is the peak resident size in kB, hence the factor 1024. stoull skips the blanks after the
// six-character label and stops before the unit. Without such a line the result is 0.
std::uint64_t PeakMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

constexpr std::uint64_t kMiB = 1 << 20;

// Entries a damaged or hostile package may hold, each read beside an ordinary one.
struct EntryCase {
  const char* name;
  ZipEntry entry;  // named kSkinPath
  bool opens;      // whether the package is taken at all
};

// googletest finds this by argument type and prints the name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class HostileEntryTest : public PackageTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(HostileEntryTest, IsRefusedWithoutTakingMemory) {
  const EntryCase& c = GetParam();
  ZipEntry hostile = c.entry;
  // The cases leave the name empty; it is set here so that the damaged entry sits at the skin's
  // path, between two ordinary ones.
  hostile.name = kSkinPath;
  const std::string path = folder / "hostile.zip";
  ASSERT_TRUE(testing_support::WriteRawZip(
      path, {{"resources/lang/en.ini", "A = 1"},
             hostile,
             ZipEntry("resources/themes/default/main/other.xml", "<Window/>").Stored()}));
  // Reset after the archive is written, so the memory used to build it does not hide growth during
  // reading. The peak cannot fall without another reset, so the unsigned subtraction below does
  // not wrap.
  ResetPeakMemory();
  const std::uint64_t before = PeakMemory();
  auto package = kit::Package::OpenFile(path);
  ASSERT_EQ(package != nullptr, c.opens);
  if (package) {
    // Starts with old content to show that a refused read empties the buffer instead of leaving
    // stale bytes.
    std::string bytes = "old";
    EXPECT_FALSE(package->ReadFile(kSkinPath, bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(Read(*package, "resources/lang/en.ini"), "A = 1");
    EXPECT_EQ(Read(*package, "resources/themes/default/main/other.xml"), "<Window/>");
  }
  // Fully inflating one of the 200 MiB entries into memory would go far past this limit.
  EXPECT_LT(PeakMemory() - before, 32 * kMiB) << "peak grew while reading";
}

// More than the package may hold in all, spread over entries each small enough on its own.
TEST_F(PackageTest, RefusesAPackageWhoseEntriesClaimTooMuchInAll) {
  // Twelve claims of 60 MiB make 720 MiB, though each entry really holds nine bytes. The package
  // is refused on opening, whereas a single entry claiming 1 GiB, in the cases below, still lets
  // its package open.
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 12; ++i)
    entries.push_back(
        ZipEntry("resources/part" + std::to_string(i), "<Window/>").Stating(60 * kMiB));
  const std::string path = folder / "many.zip";
  ASSERT_TRUE(testing_support::WriteRawZip(path, entries));
  EXPECT_FALSE(kit::Package::OpenFile(path));
}

// All these packages open, so the refusal has to come when the entry is read. The bombs repeat a
// block of 4096 zeros 200 * 256 = 51200 times, which is 200 MiB.
INSTANTIATE_TEST_SUITE_P(
    Entries, HostileEntryTest,
    ::testing::Values(
        // A size no memory holds.
        EntryCase{"ClaimsTwoToTheSixty", ZipEntry("", "<Window/>").Stating(1ull << 60), true},
        // A gigabyte claimed for nine bytes.
        EntryCase{"ClaimsAGigabyte", ZipEntry("", "<Window/>").Stating(1024 * kMiB), true},
        // A real bomb, stated honestly: 200 MiB of zeros in a few hundred kilobytes.
        EntryCase{"RealBomb", ZipEntry("", std::string(4096, '\0')).Repeated(200 * 256), true},
        // A bomb that claims to be small: it must not inflate past its claim.
        EntryCase{"BombClaimingFourKiB",
                  ZipEntry("", std::string(4096, '\0')).Repeated(200 * 256).Stating(4096), true},
        // Fewer bytes than stated.
        EntryCase{"ShorterThanStated", ZipEntry("", "<Window/>").Stating(8192), true},
        EntryCase{"StoredShorterThanStated", ZipEntry("", "<Window/>").Stored().Stating(8192),
                  true}),
    [](const auto& test) { return std::string(test.param.name); });

class PackageSelectionTest : public PackageTest {
 protected:
  void RegisterBuiltIn(const std::string& skin) {
    // An ASSERT here leaves only this helper, not the test that called it.
    ASSERT_TRUE(util::ReadWholeFile(MakeZip("builtin.zip", skin), builtIn_));
    platform::RegisterResource(
        kit::kBuiltInPackageType, kit::kBuiltInPackageNumber,
        {reinterpret_cast<const unsigned char*>(builtIn_.data()), builtIn_.size()});
  }
  // Holds the archive's bytes while they are registered, since registration is given a pointer and
  // a size. TearDown unregisters them before the fixture's members are destroyed.
  std::string builtIn_;
};

// Three sources are in play: the zip beside the launcher is preferred to the registered one, and
// it is read through a copy in the update folder, which the test does not create itself.
TEST_F(PackageSelectionTest, ZipBesideLauncherWinsThroughItsCopy) {
  RegisterBuiltIn("built-in");
  util::CreateFolderTree(folder / "launcher");
  MakeZip("launcher/resources.zip", "beside");
  const auto selected = kit::SelectPackage(folder / "launcher", folder / "launcher/update");
  EXPECT_EQ(selected.source, kit::PackageSource::kBesideLauncher);
  EXPECT_EQ(Read(*selected.reader, "resources\\themes\\default\\main\\\\skin.xml"), "beside");
  EXPECT_TRUE(util::IsFile(folder / "launcher/update/tmp_resources.zip"));
  // The copy is what is open: the original can be replaced meanwhile.
  EXPECT_TRUE(util::DeleteFile(folder / "launcher/resources.zip"));
  EXPECT_EQ(Read(*selected.reader, kSkinPath), "beside");
}

// The second half puts an unreadable zip in the place where a good one would win, and the choice
// still falls on the built-in package.
TEST_F(PackageSelectionTest, BuiltInWithoutZipOrWithBrokenZip) {
  RegisterBuiltIn("built-in");
  util::CreateFolderTree(folder / "a");
  auto selected = kit::SelectPackage(folder / "a", folder / "a/update");
  EXPECT_EQ(selected.source, kit::PackageSource::kBuiltIn);
  EXPECT_EQ(Read(*selected.reader, kSkinPath), "built-in");

  WriteText(folder / "a/resources.zip", "broken");
  selected = kit::SelectPackage(folder / "a", folder / "a/update");
  EXPECT_EQ(selected.source, kit::PackageSource::kBuiltIn);
}

// Nothing is registered and no zip is written, so the loose files under the given folder are the
// last resort.
TEST_F(PackageSelectionTest, DiskTreeWhenNoPackageAtAll) {
  util::CreateFolderTree(folder / "resources/themes/default/main");
  WriteText(folder / kSkinPath, "disk");
  const auto selected = kit::SelectPackage(folder.path(), folder / "update");
  EXPECT_EQ(selected.source, kit::PackageSource::kFolder);
  EXPECT_EQ(Read(*selected.reader, kSkinPath), "disk");
}

}  // namespace
