// The space plan's arithmetic: what a download and an apply take on each file system, how
// folders sharing one add up, and the player's text when the room is short.
#include <gtest/gtest.h>

#include <vector>

#include "core/LauncherCore.h"
#include "pipeline/SpacePlan.h"

namespace {

using pipeline::PlannedFile;

constexpr std::uint64_t kBlock = 4096;

PlannedFile File(std::int64_t size, std::int64_t held = 0, std::int64_t replaced = 0) {
  PlannedFile file;
  file.size = size;
  file.held = held;
  file.replaced = replaced;
  return file;
}

PlannedFile KeptCopy(std::int64_t size, std::int64_t replaced = 0) {
  PlannedFile file = File(size, 0, replaced);
  file.copied = file.keepsSource = true;
  return file;
}

PlannedFile Staying(std::int64_t size) {
  PlannedFile file = File(size);
  file.stays = true;
  return file;
}

TEST(SpacePlanTest, DownloadAndApplyNeeds) {
  struct Case {
    const char* name;
    std::vector<PlannedFile> files;
    bool sameFileSystem;
    std::int64_t download;
    std::int64_t apply;
  };
  const Case cases[] = {
      // Each file takes whole blocks; a partial file's blocks are written over, not beside.
      {"new file rounded up", {File(10000)}, true, 12288, 0},
      {"partial file counts what it holds", {File(10000, 8192)}, true, 4096, 0},
      {"complete file needs nothing", {File(10000, 12288)}, true, 0, 0},
      {"a larger stale file needs nothing", {File(4096, 65536)}, true, 0, 0},
      {"empty file", {File(0)}, true, 0, 0},
      // Within one file system the apply renames: the download's room is all it takes.
      {"renames take nothing", {File(8192, 0, 4096), File(4096)}, true, 12288, 0},
      // Across file systems each copy takes its size while the old file still exists, on top of
      // what the files copied before added.
      {"copies add up", {File(8192), File(4096)}, false, 12288, 12288},
      {"a replaced file frees its room after its copy",
       {File(8192, 0, 8192), File(12288, 0, 0)},
       false,
       20480,
       12288},
      {"growth of replaced files", {File(8192, 0, 4096), File(8192, 0, 4096)}, false, 16384, 12288},
      // The game's second name for one file is a copy even on one file system.
      {"a kept copy on one file system", {File(4096), KeptCopy(4096)}, true, 8192, 4096},
      {"files waiting in the update folder are not applied", {Staying(8192)}, false, 8192, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pipeline::DownloadNeed(c.files, kBlock), c.download);
    EXPECT_EQ(pipeline::ApplyNeed(c.files, kBlock, c.sameFileSystem), c.apply);
  }
}

TEST(SpacePlanTest, ReserveIsOnePercentAtMost64MiB) {
  EXPECT_EQ(pipeline::ReserveFor(10ull << 20), (10ull << 20) / 100);
  EXPECT_EQ(pipeline::ReserveFor(100ull << 30), 64ull << 20);
  EXPECT_EQ(pipeline::ReserveFor(0), 0u);
}

util::DiskSpace Space(std::uint64_t device, std::uint64_t free) {
  util::DiskSpace space;
  space.ok = true;
  space.device = device;
  space.freeBytes = free;
  space.totalBytes = 100ull << 20;  // a reserve of 1 MiB
  space.blockSize = kBlock;
  return space;
}

TEST(SpacePlanTest, FoldersOnOneFileSystemAddUp) {
  constexpr std::int64_t kMiB = 1 << 20;
  const std::uint64_t reserve = pipeline::ReserveFor(100ull << 20);
  // Two folders of one file system: each fits alone, both together do not.
  pipeline::SpacePlan shared;
  shared.Add("/game", Space(7, 5 * kMiB), 2 * kMiB);
  shared.Add("/update", Space(7, 5 * kMiB), 3 * kMiB);
  ASSERT_EQ(shared.fileSystems().size(), 1u);
  EXPECT_EQ(shared.fileSystems()[0].Required(), 5 * kMiB + reserve);
  ASSERT_NE(shared.Shortfall(), nullptr);
  EXPECT_EQ(shared.Shortfall()->folder, "/game");
  // The same needs on two file systems fit.
  pipeline::SpacePlan apart;
  apart.Add("/game", Space(7, 5 * kMiB), 2 * kMiB);
  apart.Add("/update", Space(8, 5 * kMiB), 3 * kMiB);
  EXPECT_EQ(apart.fileSystems().size(), 2u);
  EXPECT_EQ(apart.Shortfall(), nullptr);
  EXPECT_EQ(apart.Required(), 5 * kMiB + 2 * reserve);
  // Nothing to write needs no reserve; a folder whose room is unknown is never refused.
  pipeline::SpacePlan nothing;
  nothing.Add("/game", Space(7, 0), 0);
  nothing.Add("/update", util::DiskSpace{}, 50 * kMiB);
  EXPECT_EQ(nothing.Shortfall(), nullptr);
}

TEST(SpacePlanTest, ShortRoomIsSaidInThePlayersLanguageWithEnglishFallback) {
  core::LauncherCore::ResetForTesting();
  core::LauncherCore& core = core::LauncherCore::Instance();
  pipeline::FileSystemNeed need;
  need.folder = "/games/Vantora Game";
  need.space = Space(1, 3 << 20);
  need.space.totalBytes = 0;  // no reserve: the figures below are the plan's own
  need.bytes = (4 << 20) + (700 << 10);
  // A skin package without the key: the built-in English text.
  core.Hooks().languageTable = [](const std::string&) { return std::string(); };
  EXPECT_EQ(pipeline::DiskSpaceText(need),
            "Not enough disk space in /games/Vantora Game: 4.68M needed, 3.00M free.");
  core.Hooks().languageTable = [](const std::string& key) {
    return key == "STRING_ERROR_DISK_SPACE" ? std::string("Zu wenig Platz in %s: %s nötig, %s frei")
                                            : std::string();
  };
  EXPECT_EQ(pipeline::DiskSpaceText(need),
            "Zu wenig Platz in /games/Vantora Game: 4.68M nötig, 3.00M frei");
  // In Arabic the folder is a left-to-right run of its own, its leading slash kept with it.
  core.User().userSettings.languageCode = "ar";
  core.PublishUserFacts();
  EXPECT_EQ(pipeline::DiskSpaceText(need),
            "Zu wenig Platz in \u2066/games/Vantora Game\u2069: 4.68M nötig, 3.00M frei");
  // A read-only folder is named as one, not as short of room.
  EXPECT_NE(pipeline::WriteFailedText(need, true).find("cannot be written"), std::string::npos);
  core::LauncherCore::ResetForTesting();
}

}  // namespace
