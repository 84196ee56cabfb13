// Folders on small file systems: launcher-cli runs against the test publisher with the game
// folder, the update folder or both on a tmpfs the test mounts (as root; skipped where mounting
// is not allowed). A run that cannot fit fetches nothing and says so plainly; a disk that fills
// during the transfer ends the files at once without a retry; and once there is room the same
// command completes with every file fetched once.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/EndToEndFixture.h"
#include "support/ChildProcess.h"
#include "transfer/HttpDownloader.h"
#include "transfer/ResumeFile.h"
#include "util/FileOps.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::EndToEndTest;
using testing_support::NamesIn;
using testing_support::PatternBytes;
using testing_support::ReadText;

constexpr std::uint64_t kMiB = 1 << 20;

std::map<std::string, std::string> Release(
    const std::vector<std::pair<std::string, std::size_t>>& files, unsigned seed) {
  std::map<std::string, std::string> release;
  for (const auto& [key, size] : files) release[key] = PatternBytes(size, seed++);
  return release;
}

std::int64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

class DiskSpaceTest : public EndToEndTest {
 protected:
  ~DiskSpaceTest() override {
    // Unmounted whatever the test's outcome, the last mounted first.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  }

  // Mounts a tmpfs of `bytes` at `folder` (created when missing). False where mounting is not
  // allowed; the test then skips.
  bool MountSmall(const std::string& folder, std::uint64_t bytes) {
    util::CreateFolderTree(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      skipReason_ = "mounting a tmpfs is not allowed here: " + std::string(std::strerror(errno));
      return false;
    }
    mounts_.push_back(folder);
    return true;
  }

  // Gives the tmpfs at `folder` another size, or makes it read-only or writable again.
  void Remount(const std::string& folder, std::uint64_t bytes, bool readOnly = false) {
    const std::string options = "size=" + std::to_string(bytes);
    ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                      options.c_str()),
              0)
        << std::strerror(errno);
  }

  // Publishes `content` as version 1_0_0 and returns the bytes of the release's files.
  std::int64_t Publish(const std::map<std::string, std::string>& content,
                       const std::string& version = "1_0_0") {
    PublishGame(content, version);
    std::vector<std::string> paths;
    util::ListFilesRecursive(files() + "/game", paths, {});
    std::int64_t total = 0;
    for (const auto& path : paths)
      if (path.find("version_map.txt") == std::string::npos) total += FileSize(path);
    return total;
  }

  // Every published file of the game was asked for at most once.
  void ExpectEachFileAskedOnce() {
    for (const auto& [path, stats] : publisher_->Stats()) {
      if (path.rfind("game/", 0) == 0 && path != "game/version_map.txt") {
        EXPECT_LE(stats.requests, 1) << path << " was fetched again";
      }
    }
  }

  void ExpectInstalled(const std::map<std::string, std::string>& content) {
    for (const auto& [key, bytes] : content) {
      ASSERT_TRUE(util::IsFile(gameFolder() + "/" + key)) << key;
      EXPECT_EQ(util::Md5OfFile(gameFolder() + "/" + key).md5, util::Md5OfBytes(bytes)) << key;
    }
    EXPECT_TRUE(util::IsFile(gameFolder() + "/TALO.exe"));
  }

  std::string updateFolder() const { return launcherFolder() + "/update"; }

  std::vector<std::string> mounts_;
  std::string skipReason_;
};

#define MOUNT_OR_SKIP(folder, bytes) \
  if (!MountSmall(folder, bytes)) GTEST_SKIP() << skipReason_

void ExpectShortOfRoom(const std::string& output, const std::string& folder) {
  const std::string said = "Not enough disk space in " + folder + ": ";
  EXPECT_NE(output.find(said), std::string::npos) << "expected \"" << said << "...\"";
  EXPECT_NE(output.find(" needed, "), std::string::npos);
  EXPECT_EQ(output.find("Update failed:23"), std::string::npos);
  EXPECT_EQ(output.find("Ready"), std::string::npos);
}

const std::map<std::string, std::string>& SmallRelease() {
  static const auto release =
      Release({{"a.bin", 1 * kMiB}, {"data/level0", 2 * kMiB}, {"data/level1", 3 * kMiB / 2}}, 3);
  return release;
}

// The plan refuses before anything is fetched, naming the folder that lacks room; with room
// made, the same command installs every file, each fetched once.
TEST_F(DiskSpaceTest, GameFolderTooSmall) {
  const std::int64_t total = Publish(SmallRelease());
  MOUNT_OR_SKIP(gameFolder(), static_cast<std::uint64_t>(total) / 2);
  std::string output;
  EXPECT_EQ(RunCli({"install", gameFolder()}, &output), 1);
  ExpectShortOfRoom(output, gameFolder());
  EXPECT_EQ(GameBytesServed(), 0);
  // The status names the same shortfall, and the free space of each folder.
  EXPECT_EQ(RunCli({"status"}, &output), 0);
  EXPECT_NE(output.find("Free space:"), std::string::npos);
  const auto needs = output.find("Update needs:");
  ASSERT_NE(needs, std::string::npos);
  const std::string line = output.substr(needs, output.find('\n', needs) - needs);
  EXPECT_NE(line.find(" in " + gameFolder() + " ("), std::string::npos) << line;
  EXPECT_NE(line.find("not enough)"), std::string::npos) << line;
  Remount(gameFolder(), static_cast<std::uint64_t>(total) * 2 + 4 * kMiB);
  ASSERT_EQ(RunCli({"install", gameFolder()}, &output), 0);
  ExpectInstalled(SmallRelease());
  EXPECT_EQ(GameBytesServed(), total);
  ExpectEachFileAskedOnce();
}

TEST_F(DiskSpaceTest, UpdateFolderTooSmall) {
  const std::int64_t total = Publish(SmallRelease());
  MOUNT_OR_SKIP(updateFolder(), static_cast<std::uint64_t>(total) / 2);
  std::string output;
  EXPECT_EQ(RunCli({"install", gameFolder()}, &output), 1);
  ExpectShortOfRoom(output, updateFolder());
  EXPECT_EQ(GameBytesServed(), 0);
  Remount(updateFolder(), static_cast<std::uint64_t>(total) * 2 + 4 * kMiB);
  ASSERT_EQ(RunCli({"install", gameFolder()}, &output), 0);
  ExpectInstalled(SmallRelease());
  EXPECT_EQ(GameBytesServed(), total);
  ExpectEachFileAskedOnce();
}

// The game folder and the update folder on one file system: the installed release takes room
// from the update's download too. The update folder is a link into the same mount, so the
// apply renames.
TEST_F(DiskSpaceTest, BothFoldersOnOneFileSystem) {
  const std::string disk = root_ / "disk";
  const std::int64_t first = Publish(Release({{"a.bin", 512 * 1024}}, 11));
  MOUNT_OR_SKIP(disk, static_cast<std::uint64_t>(first) * 3 + 16 * kMiB);
  util::CreateFolderTree(disk + "/G");
  util::CreateFolderTree(disk + "/U");
  ASSERT_EQ(::symlink((disk + "/U").c_str(), updateFolder().c_str()), 0);
  ASSERT_EQ(RunCli({"install", disk + "/G"}), 0);
  // Release 2 fits neither beside release 1 in the room left.
  const auto second = SmallRelease();
  publisher_->ResetStats();
  const std::int64_t total = Publish(second, "2_0_0");
  const util::DiskSpace before = util::GetDiskSpace(disk);
  const std::uint64_t used = static_cast<std::uint64_t>(first) * 3 + 16 * kMiB - before.freeBytes;
  Remount(disk, used + static_cast<std::uint64_t>(total) / 2);
  std::string output;
  EXPECT_EQ(RunCli({"update"}, &output), 1);
  ExpectShortOfRoom(output, disk + "/G");
  EXPECT_EQ(GameBytesServed(), 0);
  Remount(disk, used + static_cast<std::uint64_t>(total) * 2 + 4 * kMiB);
  ASSERT_EQ(RunCli({"update"}, &output), 0);
  for (const auto& [key, bytes] : second)
    EXPECT_EQ(util::Md5OfFile(disk + "/G/" + key).md5, util::Md5OfBytes(bytes)) << key;
  // TALO.exe did not change: only the new files came.
  std::int64_t changed = 0;
  for (const auto& [key, bytes] : second) changed += static_cast<std::int64_t>(bytes.size());
  EXPECT_EQ(GameBytesServed(), changed);
  ExpectEachFileAskedOnce();
}

// Another writer takes the room while two files download slowly: both end at once, neither is
// asked for again, and the next run resumes each where its resume record stands.
TEST_F(DiskSpaceTest, DiskFillsDuringTheDownload) {
  const auto release = Release({{"big0.bin", 6 * kMiB}, {"big1.bin", 6 * kMiB}}, 21);
  const std::int64_t total = Publish(release);
  const std::uint64_t size = static_cast<std::uint64_t>(total) + 8 * kMiB;
  MOUNT_OR_SKIP(updateFolder(), size);
  publisher::Faults slow;
  slow.bytesPerSecond = 1 << 20;
  publisher_->SetFaults("game/big0.bin", slow);
  publisher_->SetFaults("game/big1.bin", slow);
  std::string output;
  std::atomic<int> code{-100};
  std::thread cli([&] { code = RunCli({"install", gameFolder()}, &output); });
  // Once both files are under way and recorded, the room goes to another writer.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline &&
         !(FileSize(updateFolder() + "/big0.bin") > static_cast<std::int64_t>(2 * kMiB) &&
           FileSize(transfer::ResumePath(updateFolder() + "/big1.bin")) > 0))
    std::this_thread::sleep_for(20ms);
  // No assertion before the join: a test that returned here would leave the run behind.
  const int filler = ::open((updateFolder() + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
  if (filler >= 0) {
    const std::string block(64 * 1024, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    while (::write(filler, block.data(), 512) > 0) {
    }
    ::close(filler);
  }
  cli.join();
  ASSERT_GE(filler, 0);
  // The publisher's paced answers count a chunk before they find the client gone: they end
  // within a pacing step (50 ms) of the launcher, and the count then stays.
  const auto servedBig = [this] {
    std::int64_t bytes = 0;
    for (const auto& [path, stats] : publisher_->Stats())
      if (path == "game/big0.bin" || path == "game/big1.bin") bytes += stats.bytes;
    return bytes;
  };
  EXPECT_TRUE(testing_support::WaitForSteady(servedBig, 300ms, 10s));
  EXPECT_EQ(code.load(), 1);
  ExpectShortOfRoom(output, updateFolder());
  EXPECT_EQ(output.find("retrying "), std::string::npos) << "a full disk is not retried";
  ExpectEachFileAskedOnce();
  std::int64_t written = 0;
  std::int64_t remaining = 0;
  for (const auto& [key, bytes] : release) {
    const std::string path = updateFolder() + "/" + key;
    written += std::max<std::int64_t>(0, FileSize(path));
    std::string text;
    std::vector<transfer::SegmentRecord> open;
    if (util::ReadWholeFile(transfer::ResumePath(path), text) &&
        transfer::ParseResumeText(text, util::Md5OfBytes(bytes),
                                  static_cast<std::int64_t>(bytes.size()),
                                  open) == transfer::ResumeRead::kRecords) {
      for (const auto& segment : open) remaining += segment.last - segment.next + 1;
    } else {
      remaining += static_cast<std::int64_t>(bytes.size());
    }
  }
  const std::int64_t served = servedBig();
  std::printf("served %lld, written %lld, left by the records %lld\n",
              static_cast<long long>(served), static_cast<long long>(written),
              static_cast<long long>(remaining));
  EXPECT_LE(served, written + transfer::kSegmentSize);
  EXPECT_LT(remaining, 12 * static_cast<std::int64_t>(kMiB)) << "the records name bytes on disk";
  ::unlink((updateFolder() + "/filler").c_str());
  publisher_->ResetStats();
  publisher_->ClearFaults();
  ASSERT_EQ(RunCli({"install", gameFolder()}, &output), 0);
  ExpectInstalled(release);
  // Only what the records left open came again.
  std::int64_t resumed = 0;
  for (const auto& [path, stats] : publisher_->Stats())
    if (path == "game/big0.bin" || path == "game/big1.bin") resumed += stats.bytes;
  EXPECT_EQ(resumed, remaining);
  ExpectEachFileAskedOnce();
}

// The pre-download plans its version folder the same way: refused with nothing fetched, then
// fetched once when there is room.
TEST_F(DiskSpaceTest, PreDownloadFolderTooSmall) {
  const auto installed = Release({{"a.bin", 64 * 1024}}, 31);
  Publish(installed);
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  auto next = installed;
  next["new.bin"] = PatternBytes(2 * kMiB, 32);
  PublishGame(next, "1_0_1", "predownload");
  publisher_->ResetStats();
  const std::string folder = updateFolder() + "/predownload";
  MOUNT_OR_SKIP(folder, kMiB);
  std::string output;
  EXPECT_EQ(RunCli({"predownload"}, &output), 1);
  ExpectShortOfRoom(output, folder + "/1_0_1");
  EXPECT_EQ(GameBytesServed("predownload"), 0);
  Remount(folder, 8 * kMiB);
  ASSERT_EQ(RunCli({"predownload"}, &output), 0);
  EXPECT_EQ(util::Md5OfFile(folder + "/1_0_1/" + util::Md5OfBytes(next["new.bin"])).md5,
            util::Md5OfBytes(next["new.bin"]));
  EXPECT_EQ(GameBytesServed("predownload"), static_cast<std::int64_t>(2 * kMiB));
}

// A game on another disk than the update folder takes each file by a copy through a temporary
// name. A run killed in the middle of the copy of a large file leaves that temporary; the next
// run finishes the update and nothing but the release stays in the game folder.
TEST_F(DiskSpaceTest, CopyToAnotherDiskKilledHalfwayLeavesNothingBehind) {
  MOUNT_OR_SKIP(gameFolder(), 512 * kMiB);
  const std::set<std::string> release = {"TALO.exe", "big.bin", "version_map.txt"};
  // A kill can come too late (the copy done): the next release is tried then.
  bool killedInCopy = false;
  for (int attempt = 0; attempt < 5 && !killedInCopy; ++attempt) {
    Publish({{"big.bin", PatternBytes(128 * kMiB, 40 + attempt)}},
            "1_0_" + std::to_string(attempt));
    ChildProcess cli(
        LAUNCHER_CLI_EXE,
        {"--launcher-folder", launcherFolder(), attempt == 0 ? "install" : "update", gameFolder()},
        "", root_ / "killed.log");
    // Anything in the game folder that is no file of the release, once it holds a few MiB,
    // is the copy of big.bin under way.
    auto copying = [&] {
      for (const auto& name : NamesIn(gameFolder()))
        if (release.count(name) == 0 && name != "tmp_version_map.txt" &&
            FileSize(gameFolder() + "/" + name) > static_cast<std::int64_t>(4 * kMiB))
          return true;
      return false;
    };
    killedInCopy =
        testing_support::WaitFor([&] { return copying() || cli.Ended(); }, 120s) && copying();
    cli.Signal(SIGKILL);
    cli.Wait(10s);
  }
  ASSERT_TRUE(killedInCopy) << "no kill landed in the copy";
  std::set<std::string> left = NamesIn(gameFolder());
  std::printf("left by the kill:");
  for (const auto& name : left) std::printf(" %s", name.c_str());
  std::printf("\n");
  ASSERT_EQ(RunCli({"update"}), 0);
  left = NamesIn(gameFolder());
  EXPECT_EQ(left, release) << "a temporary of the killed copy stayed";
  EXPECT_EQ(util::Md5OfFile(gameFolder() + "/big.bin").md5,
            util::Md5OfFile(files() + "/game/big.bin").md5);
}

// A read-only game folder is refused by the folder check before anything is fetched; a
// read-only update folder fails the first file at once, without retries.
TEST_F(DiskSpaceTest, ReadOnlyFolders) {
  const std::int64_t total = Publish(SmallRelease());
  const std::uint64_t size = static_cast<std::uint64_t>(total) * 2 + 4 * kMiB;
  MOUNT_OR_SKIP(gameFolder(), size);
  Remount(gameFolder(), size, true);
  std::string output;
  EXPECT_EQ(RunCli({"install", gameFolder()}, &output), 1);
  EXPECT_NE(output.find("The folder " + gameFolder() + " cannot be written."), std::string::npos);
  EXPECT_EQ(GameBytesServed(), 0);
  Remount(gameFolder(), size);
  MOUNT_OR_SKIP(updateFolder(), size);
  Remount(updateFolder(), size, true);
  EXPECT_EQ(RunCli({"install", gameFolder()}, &output), 1);
  EXPECT_NE(output.find("The folder " + updateFolder() + " cannot be written."), std::string::npos);
  EXPECT_EQ(output.find("retrying "), std::string::npos) << "a read-only disk is not retried";
  EXPECT_EQ(GameBytesServed(), 0);
  Remount(updateFolder(), size);
  ASSERT_EQ(RunCli({"install", gameFolder()}, &output), 0);
  ExpectInstalled(SmallRelease());
  EXPECT_EQ(GameBytesServed(), total);
  ExpectEachFileAskedOnce();
}

}  // namespace
