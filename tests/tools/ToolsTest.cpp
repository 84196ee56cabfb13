// The publisher's release maker and the game's stand-in, as real processes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "core/LauncherCore.h"
#include "core/MapSignature.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "loop/FrameworkThread.h"
#include "loop/ThreadRegistry.h"
#include "platform/FileLock.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WaitFor;
using testing_support::WriteText;

// Runs the release maker on a small folder holding two game files and two files that must stay out
// of the map, then parses the written map the way the launcher does.
TEST(ToolsTest, ReleaseMakerWritesAFlatMapWithItsVersion) {
  TempFolder release;
  util::CreateFolderTree(release / "TALO_Data/Managed");
  WriteText(release / "TALO.exe", "abc");
  WriteText(release / "TALO_Data/Managed/a.dll", "");
  WriteText(release / "version_map.txt", "an old map is not an entry");
  // A folder copied from an installed game may hold a leftover of the launcher's own.
  WriteText(release / "TALO_Data/.vantora~0123456789abcdef.tmp", "left by a killed copy");
  // The tool's output goes beside the release folder, not into it, where it could be picked up as
  // one more entry and upset the count below.
  ChildProcess maker(MAKE_RELEASE_EXE, {release.path(), "10203_5_0"}, "", release / "../out.txt");
  ASSERT_EQ(maker.Wait(30s), 0);
  core::VersionMap map;
  std::string error;
  ASSERT_TRUE(core::ParseVersionMap(ReadText(release / "version_map.txt"), map, error));
  EXPECT_EQ(core::MapVersion(map), "10203_5_0");
  // Two game files plus the entry that carries the version, since MapVersion reads it from the map
  // itself. The old map and the leftover add nothing.
  EXPECT_EQ(map.size(), 3u);
  // The MD5 of the three bytes "abc", with their count as the size.
  EXPECT_EQ(map.at("TALO.exe"), (core::FileEntry{"900150983cd24fb0d6963f7d28e17f72", 3}));
  // The MD5 of empty input: a file of zero bytes still gets an entry.
  EXPECT_EQ(map.at("TALO_Data/Managed/a.dll").md5, "d41d8cd98f00b204e9800998ecf8427e");

  ChildProcess refused(MAKE_RELEASE_EXE, {release.path(), "1.0.0"}, "", release / "../out.txt");
  EXPECT_EQ(refused.Wait(30s), 2) << "a game version has three parts";
}

// The publisher's key and the signatures the two tools write, as the launcher checks them.
TEST(ToolsTest, SigningToolsWriteSignaturesTheLauncherAccepts) {
  TempFolder folder;
  const std::string key = folder / "publisher.pem";
  ChildProcess made(SIGN_MAP_EXE, {"--new-key", key}, "", folder / "new-key.txt");
  ASSERT_EQ(made.Wait(30s), 0);
  struct stat info {};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the private key is its owner's only";
  const std::string printed = ReadText(folder / "new-key.txt");
  ChildProcess again(SIGN_MAP_EXE, {"--new-key", key}, "", folder / "again.txt");
  EXPECT_EQ(again.Wait(30s), 1) << "an existing key is never replaced";
  // Deriving the public key again after the refused second run shows that the key file still holds
  // the first key: the text must equal what its creation printed.
  ChildProcess shown(SIGN_MAP_EXE, {"--public", key}, "", folder / "public.txt");
  ASSERT_EQ(shown.Wait(30s), 0);
  EXPECT_EQ(ReadText(folder / "public.txt"), printed);
  core::MapPublicKey publicKey;
  std::string error;
  ASSERT_TRUE(core::ParseMapPublicKey(printed.substr(0, printed.find('\n')), publicKey, error))
      << printed;

  // A subfolder, so that the private key and the captured outputs lie outside the tree that gets
  // mapped.
  const std::string release = folder / "release";
  util::CreateFolderTree(release);
  WriteText(release + "/TALO.exe", "abc");
  WriteText(release + "/version_map.txt.sig", "an old signature is not an entry");
  ChildProcess maker(MAKE_RELEASE_EXE, {release, "1_0_4", "--sign", key, "--expires", "2099-12-31"},
                     "", folder / "maker.txt");
  ASSERT_EQ(maker.Wait(30s), 0) << ReadText(folder / "maker.txt");
  const std::string map = ReadText(release + "/version_map.txt");
  EXPECT_EQ(map.find(".sig"), std::string::npos);
  core::MapCheck check =
      core::CheckMapSignature(map, ReadText(release + "/version_map.txt.sig"), {publicKey}, 0);
  EXPECT_EQ(check.trust, core::MapTrust::kVerified) << check.reason;
  // A bare date means midnight UTC at the start of that day.
  EXPECT_NE(check.reason.find("expires 2099-12-31T00:00:00Z"), std::string::npos);

  // sign-map on a launcher map (list shape); its default expiry lies 90 days ahead.
  const std::string launcherMap = folder / "launcher_version_map.txt";
  WriteText(launcherMap, R"({"version": "1.0.7", "list": {}})");
  ChildProcess signer(SIGN_MAP_EXE, {launcherMap, key}, "", folder / "signer.txt");
  ASSERT_EQ(signer.Wait(30s), 0) << ReadText(folder / "signer.txt");
  core::MapSignature signature;
  ASSERT_TRUE(core::ParseMapSignature(ReadText(launcherMap + ".sig"), signature, error)) << error;
  EXPECT_EQ(signature.version, "1.0.7");
  // Whole days, rounded down: 90 days are 7776000 s, so one second after signing 7775999 / 86400
  // gives 89, and within the same second it gives 90. Both are accepted.
  const std::int64_t days = (signature.expires - std::time(nullptr)) / 86400;
  EXPECT_GE(days, 89);
  EXPECT_LE(days, 90);
  ChildProcess missing(SIGN_MAP_EXE, {folder / "missing.txt", key}, "", folder / "no.txt");
  EXPECT_EQ(missing.Wait(30s), 1);
}

TEST(ToolsTest, StandInGameHoldsTheLockAndTalksOnThePort) {
  TempFolder user;
  TempFolder game;
  testing_support::IsolateUserFolders(user.path());
  platform::MessagePortServer port;
  // Guards received and gameId, which the port's handler writes while the test polls them.
  std::mutex mutex;
  std::vector<std::uint32_t> received;
  platform::ConnectionId gameId = 0;
  ASSERT_TRUE(
      port.Start(platform::RuntimePath(platform::kMessagePortName),
                 [&](platform::ConnectionId from, std::uint32_t m, std::int64_t, std::int64_t) {
                   std::lock_guard lock(mutex);
                   received.push_back(m);
                   gameId = from;
                 }));
  ASSERT_TRUE(util::CopyFileOver(STAND_IN_GAME_EXE, game / "TALO.exe", 0755));
  ChildProcess talo(game / "TALO.exe", {"0123456789abcdef0123456789abcdef"}, game.path());
  ASSERT_TRUE(WaitFor(
      [&] {
        std::lock_guard lock(mutex);
        // Exactly four: a fifth message arriving between two polls would make this wait time out.
        return received.size() == 4;
      },
      10s));
  EXPECT_TRUE(core::LauncherCore::IsGameRunning());
  {
    // The block ends before the next wait, so the handler can take the mutex again meanwhile.
    std::lock_guard lock(mutex);
    EXPECT_EQ(received, (std::vector<std::uint32_t>{2525, 2526, 2528, 2530}));
    // Answers on the connection the last message came from. The values 0 and 4 must turn up in the
    // game's record as "message=2527 0 4".
    EXPECT_TRUE(port.Send(gameId, core::WM_PREDLC_STATUS, 0, 4));
  }
  ASSERT_TRUE(WaitFor(
      [&] {
        return ReadText(game / "talo_record.txt").find("message=2527 0 4") != std::string::npos;
      },
      10s));
  EXPECT_NE(ReadText(game / "talo_record.txt")
                .find("arg=[0123456789abcdef0123456789abcdef]\ncwd=" + game.path()),
            std::string::npos);
  talo.Signal(SIGTERM);
  // Status 0 means the game ended by itself on SIGTERM. Waiting for its exit first also makes the
  // check below free of a race with a game still shutting down.
  EXPECT_EQ(talo.Wait(10s), 0);
  EXPECT_FALSE(core::LauncherCore::IsGameRunning());
}

}  // namespace
