// The update pipeline from the command line to the installed files, with real launcher-cli
// processes against the test publisher (and nginx in front of it over HTTPS and HTTP/2).
#include <signal.h>
#include <sys/stat.h>

#include <functional>

#include "core/VersionMap.h"
#include "e2e/EndToEndFixture.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::EndToEndTest;
using testing_support::PatternBytes;
using testing_support::ReadText;
using testing_support::WaitFor;
using testing_support::WriteText;

std::string VersionOf(const std::string& mapPath) { return core::ReadMapVersion(mapPath, ""); }

using PipelineEndToEndTest = EndToEndTest;

TEST_F(PipelineEndToEndTest, InstallThenUpdateThroughHttp2FetchesOnlyChangedFiles) {
  testing_support::NginxServer nginx(publisher_->port());
  ASSERT_TRUE(nginx.ok());
  publisher_->SetPublicBase(nginx.origin());
  WriteSettings(nginx.origin(), nginx.caFile());
  const std::map<std::string, std::string> release1 = {
      {"TALO_Data/level0", PatternBytes(700000, 1)},
      {"TALO_Data/Resources/unity_default_resources", PatternBytes(30000, 2)},
      {"readme.txt", "release 1\n"},
      {"old.txt", "dropped in release 2\n"},
  };
  PublishGame(release1, "1_0_0");
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  const std::string game = gameFolder();
  for (const auto& [key, bytes] : release1) EXPECT_EQ(ReadText(game + "/" + key), bytes) << key;
  EXPECT_EQ(ReadText(game + "/TALO_Data/Resources/unity default resources"),
            release1.at("TALO_Data/Resources/unity_default_resources"));
  EXPECT_EQ(ReadText(game + "/version_map.txt"), ReadText(files() + "/game/version_map.txt"));
  EXPECT_FALSE(util::IsFile(game + "/tmp_version_map.txt"));
  const std::int64_t installBytes = GameBytesServed();
  std::int64_t releaseBytes = util::Md5OfFile(STAND_IN_GAME_EXE).count;
  for (const auto& [key, bytes] : release1) releaseBytes += static_cast<std::int64_t>(bytes.size());
  EXPECT_EQ(installBytes, releaseBytes);
  EXPECT_NE(nginx.AccessLog().find("HTTP/2.0"), std::string::npos);

  std::map<std::string, std::string> release2 = release1;
  release2["TALO_Data/level0"] = PatternBytes(700000, 3);
  release2["TALO_Data/level1"] = PatternBytes(50000, 4);
  release2.erase("old.txt");
  PublishGame(release2, "1_0_1");
  publisher_->ResetStats();
  ASSERT_EQ(RunCli({"update"}), 0);
  EXPECT_EQ(GameBytesServed(), 750000) << "only the changed and the new file travel";
  EXPECT_EQ(ReadText(game + "/TALO_Data/level0"), release2["TALO_Data/level0"]);
  EXPECT_EQ(ReadText(game + "/TALO_Data/level1"), release2["TALO_Data/level1"]);
  EXPECT_TRUE(util::IsFile(game + "/old.txt")) << "files the server dropped stay";
  EXPECT_EQ(VersionOf(game + "/version_map.txt"), "1_0_1");
  std::printf("install %lld bytes, update %lld bytes\n", static_cast<long long>(installBytes),
              static_cast<long long>(GameBytesServed()));
}

// A folder the game does not have yet moves in whole from the update folder, but only when it
// holds just the release's files: anything else there stays out of the game folder, and a
// folder the game has already takes the files one by one beside the player's own.
struct NewFolderCase {
  const char* name;
  const char* stray;        // left in the update folder's copy before the install
  bool link;                // the stray is a link to a file outside
  const char* playersFile;  // a file of the player's already in the game folder
};

class NewFolderTest : public EndToEndTest, public ::testing::WithParamInterface<NewFolderCase> {};

TEST_P(NewFolderTest, MovesInWholeOnlyWithJustTheReleaseInIt) {
  const NewFolderCase& c = GetParam();
  const std::map<std::string, std::string> release = {
      {"TALO_Data/level0", PatternBytes(70000, 1)},
      {"TALO_Data/sub/level1", PatternBytes(30000, 2)},
      {"readme.txt", "release 1\n"},
  };
  PublishGame(release, "1_0_0");
  const std::string update = launcherFolder() + "/update";
  const std::string game = gameFolder();
  const std::string outside = root_ / "outside.txt";
  WriteText(outside, "not the game's");
  if (c.stray) {
    util::CreateFolderTree(update + "/TALO_Data/sub");
    if (c.link) {
      ASSERT_EQ(::symlink(outside.c_str(), (update + "/" + c.stray).c_str()), 0);
    } else {
      WriteText(update + "/" + c.stray, "stray");
    }
  }
  if (c.playersFile) {
    util::CreateFolderTree(game + "/TALO_Data");
    WriteText(game + "/" + c.playersFile, "player's");
  }
  ASSERT_EQ(RunCli({"install", game}), 0);
  for (const auto& [key, bytes] : release) EXPECT_EQ(ReadText(game + "/" + key), bytes) << key;
  std::vector<std::string> installed;
  util::ListFilesRecursive(game + "/TALO_Data", installed, {});
  EXPECT_EQ(installed.size(), c.playersFile ? 3u : 2u);
  if (c.playersFile) {
    EXPECT_EQ(ReadText(game + "/" + c.playersFile), "player's");
  }
  struct stat info {};
  if (c.stray) {
    EXPECT_EQ(::lstat((update + "/" + c.stray).c_str(), &info), 0) << "left where it was";
    EXPECT_NE(::lstat((game + "/" + c.stray).c_str(), &info), 0) << "never in the game folder";
  } else if (!c.playersFile) {
    EXPECT_NE(::lstat((update + "/TALO_Data").c_str(), &info), 0) << "moved whole";
  }
  EXPECT_EQ(ReadText(outside), "not the game's");
}

constexpr NewFolderCase kNewFolderCases[] = {
    {"NothingElse", nullptr, false, nullptr},
    {"AStrayFile", "TALO_Data/stray.bin", false, nullptr},
    {"ALink", "TALO_Data/sub/link", true, nullptr},
    {"AFolderTheGameHas", nullptr, false, "TALO_Data/mine.txt"},
};
INSTANTIATE_TEST_SUITE_P(Cases, NewFolderTest, ::testing::ValuesIn(kNewFolderCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(PipelineEndToEndTest, KilledDuringDownloadResumesFromItsRecords) {
  const std::int64_t size = 2 * transfer::kSegmentSize + 1000000;
  PublishGame({{"big.bin", PatternBytes(static_cast<std::size_t>(size), 5)}}, "1_0_0");
  // Paced so that the launcher is killed in the middle of the file.
  publisher_->SetFaults("game/big.bin", {.bytesPerSecond = 2000000});
  {
    ChildProcess first(LAUNCHER_CLI_EXE,
                       {"--launcher-folder", launcherFolder(), "install", gameFolder()}, "",
                       root_ / "first.log");
    ASSERT_TRUE(WaitFor([&] { return publisher_->Stats()["game/big.bin"].bytes > size / 3; }, 90s));
    first.Signal(SIGKILL);
    first.Wait(10s);
  }
  const std::int64_t firstRun = publisher_->Stats()["game/big.bin"].bytes;
  ASSERT_LT(firstRun, size);
  // The real map was never touched; the "tmp_" map waits for the end of the update.
  EXPECT_FALSE(util::IsFile(gameFolder() + "/version_map.txt"));
  EXPECT_TRUE(util::IsFile(gameFolder() + "/tmp_version_map.txt"));
  EXPECT_TRUE(util::IsFile(transfer::ResumePath(launcherFolder() + "/update/big.bin")));
  publisher_->ClearFaults();
  ASSERT_EQ(RunCli({"update"}), 0);
  const std::int64_t secondRun = publisher_->Stats()["game/big.bin"].bytes - firstRun;
  EXPECT_EQ(util::Md5OfFile(gameFolder() + "/big.bin").md5,
            util::Md5OfFile(files() + "/game/big.bin").md5);
  // What both runs fetched stays within the file plus one segment per interrupted transfer,
  // and most of what the first run fetched was kept.
  EXPECT_LT(firstRun + secondRun, size + 3 * transfer::kSegmentSize);
  EXPECT_LT(secondRun, size - firstRun / 2);
  std::printf("killed run %lld bytes, resumed run %lld bytes, file %lld\n",
              static_cast<long long>(firstRun), static_cast<long long>(secondRun),
              static_cast<long long>(size));
}

// A release names its files freely: one may be named as another one's resume record once was.
// Files above one segment have their record from the start of their download.
TEST_F(PipelineEndToEndTest, FilesNamedLikeResumeRecordsInstallBesideTheirFiles) {
  const std::map<std::string, std::string> release = {
      {"big.bin", PatternBytes(transfer::kSegmentSize + 1000, 7)},
      {"big.bin.cfg", "the settings of big.bin\n"},
      {"data/pack.dat", PatternBytes(transfer::kSegmentSize + 2000, 8)},
      {"data/pack.dat.cfg", "{\"md5\": \"not a record\"}\n"},
  };
  PublishGame(release, "1_0_0");
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  for (const auto& [key, bytes] : release)
    EXPECT_EQ(util::Md5OfFile(gameFolder() + "/" + key).md5, util::Md5OfBytes(bytes)) << key;
}

// A download interrupted under a launcher that kept its records beside the files, as
// "<file>.cfg", continues under this one from where that record stands.
TEST_F(PipelineEndToEndTest, ADownloadRecordedInTheOldFormContinues) {
  const std::int64_t size = 2 * transfer::kSegmentSize + 1000;
  const std::string bytes = PatternBytes(static_cast<std::size_t>(size), 9);
  const std::string md5 = util::Md5OfBytes(bytes);
  PublishGame({{"big.bin", bytes}}, "1_0_0");
  const std::string update = launcherFolder() + "/update";
  util::CreateFolderTree(update);
  // Segment 0 arrived, 1 and 2 had not begun.
  WriteText(update + "/big.bin", bytes.substr(0, transfer::kSegmentSize));
  WriteText(update + "/big.bin.cfg",
            transfer::ResumeText(md5, {{0, transfer::kSegmentSize, transfer::kSegmentSize - 1},
                                       {1, transfer::kSegmentSize, 2 * transfer::kSegmentSize - 1},
                                       {2, 2 * transfer::kSegmentSize, size - 1}}));
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  EXPECT_EQ(publisher_->Stats()["game/big.bin"].bytes, size - transfer::kSegmentSize)
      << "only what the record left open";
  EXPECT_EQ(util::Md5OfFile(gameFolder() + "/big.bin").md5, md5);
  EXPECT_FALSE(util::IsFile(update + "/big.bin.cfg"));
  EXPECT_FALSE(util::IsFile(transfer::ResumePath(update + "/big.bin")));
}

TEST_F(PipelineEndToEndTest, ApplyThatStopsShortIsFinishedByTheRetry) {
  PublishGame({{"a.bin", PatternBytes(1000, 1)},
               {"b.bin", PatternBytes(2000, 2)},
               {"c.bin", PatternBytes(3000, 3)}},
              "1_0_0");
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  PublishGame({{"a.bin", PatternBytes(1100, 4)},
               {"b.bin", PatternBytes(2100, 5)},
               {"c.bin", PatternBytes(3100, 6)}},
              "1_0_1");
  // b.bin cannot be replaced: a folder with content stands in its place.
  util::DeleteFile(gameFolder() + "/b.bin");
  util::CreateFolderTree(gameFolder() + "/b.bin/in-the-way");
  std::string output;
  EXPECT_EQ(RunCli({"update"}, &output), 1);
  EXPECT_NE(output.find("Apply Failed( b.bin)"), std::string::npos) << output;
  core::ApplyList applied;
  ASSERT_TRUE(core::ReadApplyList(launcherFolder() + "/update/apply_list.txt", applied));
  EXPECT_EQ(applied.version, "1_0_1");
  EXPECT_EQ(applied.files, (std::vector<std::string>{"a.bin", "c.bin"}));
  EXPECT_EQ(VersionOf(gameFolder() + "/version_map.txt"), "1_0_0");

  util::DeleteFolderTree(gameFolder() + "/b.bin");
  publisher_->ResetStats();
  ASSERT_EQ(RunCli({"update"}), 0);
  // The moved files are neither fetched nor applied again; b.bin waits complete in the update
  // folder, so it is checked there rather than fetched once more.
  EXPECT_EQ(publisher_->Stats()["game/a.bin"].requests, 0);
  EXPECT_EQ(publisher_->Stats()["game/c.bin"].requests, 0);
  EXPECT_LE(GameBytesServed(), 2100);
  EXPECT_EQ(ReadText(gameFolder() + "/b.bin"), PatternBytes(2100, 5));
  EXPECT_EQ(VersionOf(gameFolder() + "/version_map.txt"), "1_0_1");
  EXPECT_FALSE(util::IsFile(launcherFolder() + "/update/apply_list.txt"));
}

TEST_F(PipelineEndToEndTest, GateAnswersDecideTheRoadAndTheErrors) {
  PublishGame({{"a.bin", "a"}}, "1_0_0");
  // With the map in the gate answer no remote map is requested.
  publisher_->SetScenario(publisher::GateScenario::kCdn);
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  EXPECT_EQ(publisher_->Stats()["game/version_map.txt"].requests, 0);
  EXPECT_EQ(ReadText(gameFolder() + "/a.bin"), "a");

  struct Case {
    publisher::GateScenario scenario;
    const char* error;
  } cases[] = {
      {publisher::GateScenario::kServerError, "Request Failed:"},
      {publisher::GateScenario::kGarbage, "Parse Failed:"},
      {publisher::GateScenario::kNoDlcAddr, "Invalid DlcAddr"},
  };
  for (const auto& c : cases) {
    publisher_->SetScenario(c.scenario);
    std::string output;
    // The launcher's own check meets the same answer first and stays silent about it.
    EXPECT_EQ(RunCli({"update"}, &output), 1) << c.error;
    EXPECT_EQ(output.find("Error:"), output.rfind("Error:")) << output;
    EXPECT_NE(output.find(std::string("Error: Update failed:") + c.error), std::string::npos)
        << output;
  }
  EXPECT_TRUE(util::IsFile(launcherFolder() + "/exception/response.txt"));
  EXPECT_NE(ReadText(launcherFolder() + "/exception/response.txt").find("<html>"),
            std::string::npos);
}

TEST_F(PipelineEndToEndTest, MapWithKeysOutsideTheFolderIsRefused) {
  PublishGame({{"a.bin", "a"}}, "1_0_0");
  WriteText(files() + "/game/version_map.txt",
            R"({"version": {"md5": "1_0_0"}, "../../escaped.txt": {"md5": ")" +
                util::Md5OfBytes("a") + R"(", "size": 1}})");
  WriteText(files() + "/escaped.txt", "a");
  std::string output;
  EXPECT_EQ(RunCli({"install", gameFolder()}, &output), 1);
  EXPECT_NE(output.find("Load Failed:"), std::string::npos) << output;
  EXPECT_FALSE(util::IsFile(root_ / "escaped.txt"));
  EXPECT_FALSE(util::IsFile(root_ / "../escaped.txt"));
  EXPECT_EQ(GameBytesServed(), 0);
}

TEST_F(PipelineEndToEndTest, RepairFetchesDamagedFilesAndPlayStartsTheGame) {
  PublishGame({{"a.bin", PatternBytes(5000, 1)}, {"sub/b.bin", PatternBytes(7000, 2)}}, "1_0_0");
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  WriteText(gameFolder() + "/sub/b.bin", "damaged");
  util::CreateFolderTree(gameFolder() + "/save");
  WriteText(gameFolder() + "/save/keep.txt", "player data");  // never hashed, never touched
  publisher_->ResetStats();
  ASSERT_EQ(RunCli({"verify"}), 0);
  EXPECT_EQ(GameBytesServed(), 7000);
  EXPECT_EQ(ReadText(gameFolder() + "/sub/b.bin"), PatternBytes(7000, 2));
  EXPECT_EQ(ReadText(gameFolder() + "/save/keep.txt"), "player data");

  WriteText(launcherFolder() + "/save/gid.txt", "player-42");
  setenv("TALO_SECONDS", "1", 1);
  ASSERT_EQ(RunCli({"play"}), 0);
  unsetenv("TALO_SECONDS");
  const std::string record = ReadText(gameFolder() + "/talo_record.txt");
  EXPECT_NE(record.find("argc=2\narg=[" + util::Md5OfFile(gameFolder() + "/version_map.txt").md5 +
                        "]\ncwd=" + gameFolder() + "\n"),
            std::string::npos)
      << record;
  EXPECT_EQ(ReadText(gameFolder() + "/save/gid.txt"), "player-42");
  EXPECT_FALSE(util::IsFile(launcherFolder() + "/save/gid.txt"));
}

// launcher-cli's commands send the usage events of the window's action button for the same
// request: the detail with its action id, the click and the step, each once.
TEST_F(PipelineEndToEndTest, CommandsSendTheActionButtonsUsageEvents) {
  struct Step {
    std::vector<std::string> command;
    const char* version;  // published before the command; null keeps the release
    const char* actionId;
    const char* action;
  };
  const Step steps[] = {
      {{"install", gameFolder()}, "1_0_0", "14", "install"},
      {{"update"}, "1_0_1", "20", "update"},
      {{"play"}, nullptr, "18", "play"},
  };
  setenv("TALO_SECONDS", "1", 1);
  for (const Step& step : steps) {
    if (step.version) PublishGame({{"a.bin", PatternBytes(3000, step.version[4])}}, step.version);
    publisher_->ResetStats();
    ASSERT_EQ(RunCli(step.command), 0) << step.action;
    int details = 0, clicks = 0, stepEvents = 0;
    for (const std::string& text : publisher_->TrackedBodies()) {
      Json::Value body;
      std::string error;
      ASSERT_TRUE(util::ParseJsonText(text, body, error)) << text;
      if (body.isMember("action_id") && body["action_id"].asString() == step.actionId) ++details;
      if (body.get("uitype", "").asString() == "click_button") {
        EXPECT_EQ(body["action"].asString(), step.action);
        ++clicks;
      }
      if (body.isMember("step") && body["step"].asString() == step.action) ++stepEvents;
    }
    EXPECT_EQ(details, 1) << step.action;
    EXPECT_EQ(clicks, 1) << step.action;
    EXPECT_EQ(stepEvents, 1) << step.action;
  }
  unsetenv("TALO_SECONDS");
}

}  // namespace
