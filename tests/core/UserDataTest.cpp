#include <gtest/gtest.h>

#include "core/LauncherCore.h"
#include "platform/Folders.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"
#include "util/Json.h"

namespace {

using core::LauncherCore;
using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WriteText;

// A launcher folder as the current folder, isolated user folders, a fresh LauncherCore.
class UserDataTest : public ::testing::Test {
 protected:
  UserDataTest() : current(launcher.path()) { testing_support::IsolateUserFolders(user.path()); }
  ~UserDataTest() override { LauncherCore::ResetForTesting(); }
  Json::Value ReadJson(const std::string& path) {
    Json::Value root;
    std::string error;
    EXPECT_TRUE(util::ParseJsonText(ReadText(path), root, error)) << path;
    return root;
  }

  TempFolder launcher;
  TempFolder user;
  testing_support::ScopedCurrentFolder current;
  struct FreshCore {
    FreshCore() { LauncherCore::ResetForTesting(); }
  } fresh;
  LauncherCore& core = LauncherCore::Instance();
};

TEST_F(UserDataTest, FirstStartStoresTheLocaleLanguageButRunsInTheChannelLanguage) {
  struct Case {
    const char* locale;
    int stored;
  } cases[] = {{"es_ES.UTF-8", 9}, {"ja_JP.UTF-8", 2}, {"de_AT", 15}, {"pt_PT.UTF-8", 12},
               {"ar_SA.UTF-8", 0}, {"C", 0},           {"fr", 6},     {"zh_HK.UTF-8", 4}};
  for (const auto& c : cases) {
    util::DeleteFolderTree("./save");
    LauncherCore::ResetForTesting();
    LauncherCore& fresh = LauncherCore::Instance();
    setenv("LC_ALL", c.locale, 1);
    fresh.InitUserData();
    const Json::Value settings = ReadJson("./save/EnvConfig.json");
    EXPECT_EQ(settings["languageType"].asInt(), c.stored) << c.locale;
    EXPECT_EQ(fresh.userSettings.languageType, 4) << c.locale;
    EXPECT_EQ(fresh.userSettings.languageCode, "zh_TW") << c.locale;
    EXPECT_TRUE(fresh.envConfigMissing.load());
    EXPECT_TRUE(fresh.closeQuestionPending.load());
  }
  const Json::Value settings = ReadJson("./save/EnvConfig.json");
  EXPECT_EQ(
      settings.getMemberNames(),
      (std::vector<std::string>{"automaticStart", "closeToHide", "downloadLimit", "downloadSpeed",
                                "gamePath", "languageType", "predlcLimit", "predlcSpeed"}));
  EXPECT_FALSE(settings["closeToHide"].asBool());
  EXPECT_EQ(settings["downloadSpeed"].asInt(), 4096);
  EXPECT_EQ(settings["gamePath"].asString(), platform::DefaultGameFolder());
  EXPECT_EQ(ReadText("./save/Log.json").find("\"firstInstall\" : true") != std::string::npos, true);
  unsetenv("LC_ALL");
}

TEST_F(UserDataTest, MembersOfAnotherKindAreIgnored) {
  util::CreateFolderTree("./save");
  WriteText("./save/EnvConfig.json",
            R"({"closeToHide": 1, "languageType": "3", "downloadSpeed": 2.5,
                "predlcSpeed": 300, "gamePath": "", "automaticStart": "true"})");
  WriteText("./save/Log.json", R"({"firstInstall": 0, "downloadSize": -4, "downloadTime": 12})");
  core.InitUserData();
  EXPECT_FALSE(core.envConfigMissing.load());
  EXPECT_FALSE(core.closeQuestionPending.load());
  EXPECT_FALSE(core.userSettings.closeToHide);
  EXPECT_EQ(core.userSettings.downloadSpeed, 4096);
  EXPECT_EQ(core.userSettings.predlcSpeed, 300);
  EXPECT_FALSE(core.userSettings.automaticStart);
  EXPECT_EQ(core.GamePath(), platform::DefaultGameFolder()) << "an empty path takes the default";
  EXPECT_TRUE(core.downloadRecord.firstInstall);
  EXPECT_EQ(core.downloadRecord.downloadSize, 0u);
  EXPECT_EQ(core.downloadRecord.downloadTime, 12u);
}

TEST_F(UserDataTest, ApplySettingsWritesAndReportsOnlyChanges) {
  core.InitUserData();
  std::vector<std::string> reports;
  core.onSpeedLimitChanged = [&](bool game, int limit) {
    reports.push_back(std::string(game ? "game " : "predl ") + std::to_string(limit));
  };
  core.onSettingsChanged = [&](const std::string& autostart, const std::string& close, int d,
                               int p) {
    reports.push_back("event [" + autostart + "][" + close + "] " + std::to_string(d) + " " +
                      std::to_string(p));
  };
  util::DeleteFile("./save/EnvConfig.json");
  core.ApplySettings(core.userSettings);
  EXPECT_FALSE(util::IsFile("./save/EnvConfig.json")) << "no change writes nothing";
  EXPECT_TRUE(reports.empty());

  data::UserSettings edited = core.userSettings;
  edited.downloadLimit = true;
  edited.downloadSpeed = 2048;
  edited.closeToHide = true;
  edited.automaticStart = true;
  edited.gamePath = "/games/Vantora";
  core.ApplySettings(edited);
  EXPECT_EQ(reports, (std::vector<std::string>{"game 2048", "event [1][1] 2048 0"}));
  EXPECT_EQ(core.GamePath(), "/games/Vantora");
  EXPECT_TRUE(core.userSettings.automaticStart);
  EXPECT_TRUE(util::IsFile(user / "config/autostart/VNTLauncher.desktop"));
  EXPECT_EQ(ReadJson("./save/EnvConfig.json")["gamePath"].asString(), "/games/Vantora");

  reports.clear();
  edited.automaticStart = false;
  edited.predlcLimit = true;
  core.ApplySettings(edited);
  EXPECT_EQ(reports, (std::vector<std::string>{"predl 4096", "event [0][] 2048 4096"}));
  EXPECT_FALSE(util::IsFile(user / "config/autostart/VNTLauncher.desktop"));
}

TEST_F(UserDataTest, GameIdPrefersTheLauncherCopy) {
  core.SetGamePath(launcher / "game");
  util::CreateFolderTree("./game/save");
  util::CreateFolderTree("./save");
  WriteText("./game/save/gid.txt", "from game\n");
  core.LoadGameId();
  EXPECT_EQ(core.downloadRecord.gid, "from game\n") << "read whole, not trimmed";
  WriteText("./save/gid.txt", "from launcher");
  core.LoadGameId();
  EXPECT_EQ(core.downloadRecord.gid, "from launcher");
  EXPECT_TRUE(core.IsGameInstalled(launcher.path()) == false);
  WriteText("./game/TALO.exe", "");
  EXPECT_TRUE(core.IsGameInstalled(""));
}

TEST_F(UserDataTest, VersionTextsAndPredownloadFolders) {
  core.SetGamePath(launcher / "game");
  util::CreateFolderTree("./game");
  WriteText(
      "./game/version_map.txt",
      R"({"version": {"md5": "10203_5_0"}, "a": {"md5": "0123456789abcdef0123456789abcdef"}})");
  for (const char* name : {"10203_5_0", "10203_4_1", "10203_4_0", "not-a-version"})
    util::CreateFolderTree(std::string("./update/predownload/") + name);
  core.InitializeWorker();
  EXPECT_EQ(core.localLauncherVersion.Get(), "1.0.0");
  EXPECT_EQ(core.localGameVersion.Get(), "10203_5_0");
  EXPECT_EQ(core.targetGameVersion.Get(), "10203_5_0");
  EXPECT_EQ(core.displayGameVersion.Get(), "1.2.3.0.5");
  EXPECT_FALSE(core.HasPendingGameUpdate());
  EXPECT_TRUE(core.ReloadLocalGameMap());
  EXPECT_EQ(core.versionMaps["_local_game_version_"].size(), 2u);

  core.predownloadTarget = "10203_4_1";
  EXPECT_EQ(core.CheckPredownloadComplete(), 1) << "no finished map yet";
  WriteText("./update/predownload/10203_4_1/predownload_version_map.txt",
            R"({"version": {"md5": "10203_4_1"}})");
  EXPECT_EQ(core.CheckPredownloadComplete(), 0);
  core.predownloadTarget = "";
  EXPECT_EQ(core.CheckPredownloadComplete(), -1);

  // Third part weighs more than the second: 10203_4_1 is newer than 10203_5_0.
  EXPECT_EQ(core.PrunePredownloadFolders(), 1);
  EXPECT_EQ(core.predownloadFolders, (std::vector<std::string>{"10203_4_1"}));
  EXPECT_FALSE(util::IsFolder("./update/predownload/10203_5_0")) << "the installed version goes";
  EXPECT_FALSE(util::IsFolder("./update/predownload/10203_4_0"));
  EXPECT_TRUE(util::IsFolder("./update/predownload/not-a-version")) << "left alone";

  core.localGameVersion = "";
  EXPECT_EQ(core.PrunePredownloadFolders(), -1);
  core.localGameVersion = "x";
  EXPECT_EQ(core.PrunePredownloadFolders(), -2);
  core.targetGameVersion = "10203_6_0";
  core.localGameVersion = "10203_5_0";
  EXPECT_TRUE(core.HasPendingGameUpdate());
}

// The record of the newest installed game version only rises: an older version, a text that is
// no game version and a damaged record never lower it.
TEST_F(UserDataTest, TheHighestGameVersionRecordOnlyRises) {
  const std::string record = "./save/HighestGameVersion.json";
  struct Step {
    const char* set;       // a local game version the launcher sets
    const char* recorded;  // the record after it
  } steps[] = {
      {"", ""},           {"1_0_0", "1_0_0"}, {"1_2_0", "1_2_0"},
      {"1_0_1", "1_0_1"}, {"1_5_0", "1_0_1"},  // the third part weighs more than the second
      {"0_9_9", "1_0_1"}, {"1.0.0", "1_0_1"}, {"2_0_0", "2_0_0"},
  };
  for (const auto& step : steps) {
    core.SetLocalGameVersion(step.set);
    EXPECT_EQ(core.HighestInstalledGameVersion(), step.recorded) << step.set;
  }
  EXPECT_EQ(ReadJson(record)["version"].asString(), "2_0_0");
  WriteText(record, "{\"version\": ");  // cut short
  EXPECT_EQ(core.HighestInstalledGameVersion(), "");
  core.SetLocalGameVersion("1_0_0");
  EXPECT_EQ(core.HighestInstalledGameVersion(), "1_0_0") << "a damaged record is written anew";
}

}  // namespace
