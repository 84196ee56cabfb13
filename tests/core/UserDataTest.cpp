/*
 * Checks how LauncherCore loads, repairs, applies and stores a user's state: the settings, the
 * download record, the game id, the version records and the predownload folders. The tests share a
 * fixture that makes a temporary launcher folder the current folder, so relative paths such as
 * ./save lead into it, and that starts from a reset singleton. A typical test writes files, runs
 * InitUserData or another method, and then compares the state in memory with what is left on disk.
 * Tests that play several starts reset the singleton between them and fetch the instance anew each
 * time. The locale is set through LC_ALL for the whole process, so the tests that set it also
 * unset it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/LauncherCore.h"
#include "data/UserSettings.h"
#include "platform/Folders.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"
#include "util/Json.h"

namespace data {
// It stands in the namespace of UserSettings because googletest finds it by argument-dependent
// lookup; a failed comparison then prints the fields instead of raw bytes.
void PrintTo(const UserSettings& s, std::ostream* os) {
  *os << "{languageType " << s.languageType << ", gamePath " << s.gamePath << ", closeToHide "
      << s.closeToHide << ", downloadLimit " << s.downloadLimit << ", downloadSpeed "
      << s.downloadSpeed << ", predlcLimit " << s.predlcLimit << ", predlcSpeed " << s.predlcSpeed
      << ", automaticStart " << s.automaticStart << "}";
}
}  // namespace data

namespace {

using core::LauncherCore;
using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WriteText;

// A launcher folder as the current folder, isolated user folders, a fresh LauncherCore.
class UserDataTest : public ::testing::Test {
 protected:
  // The body runs after all members are built, so the user folders are redirected when core
  // already exists but before a test body calls InitUserData.
  UserDataTest() : current(launcher.path()) { testing_support::IsolateUserFolders(user.path()); }
  // The reset runs before the members are destroyed, while both temporary folders still exist.
  ~UserDataTest() override { LauncherCore::ResetForTesting(); }
  Json::Value ReadJson(const std::string& path) {
    Json::Value root;
    std::string error;
    EXPECT_TRUE(util::ParseJsonText(ReadText(path), root, error)) << path;
    return root;
  }

  // Members are built in the order they are declared, and that order matters: current needs the
  // path of launcher, and fresh has to reset the singleton before core binds to it.
  TempFolder launcher;
  TempFolder user;
  testing_support::ScopedCurrentFolder current;
  struct FreshCore {
    FreshCore() { LauncherCore::ResetForTesting(); }
  } fresh;
  // Bound once per test. A test that calls ResetForTesting itself goes through Instance()
  // afterwards instead of using this reference.
  LauncherCore& core = LauncherCore::Instance();
};

// The file gets the language of the locale, while the running launcher uses language 4, zh_TW, for
// each of these locales.
TEST_F(UserDataTest, FirstStartStoresTheLocaleLanguageButRunsInTheChannelLanguage) {
  struct Case {
    const char* locale;
    // The language part decides for most rows: "fr" alone is enough for 6, and de_AT gives 15
    // without an encoding. Both ar_SA and C store 0.
    int stored;
  } cases[] = {{"es_ES.UTF-8", 9}, {"ja_JP.UTF-8", 2}, {"de_AT", 15}, {"pt_PT.UTF-8", 12},
               {"ar_SA.UTF-8", 0}, {"C", 0},           {"fr", 6},     {"zh_HK.UTF-8", 4}};
  for (const auto& c : cases) {
    // Without removing the folder, the second row would find the settings of the first and would
    // no longer be a first start.
    util::DeleteFolderTree("./save");
    LauncherCore::ResetForTesting();
    LauncherCore& instance = LauncherCore::Instance();
    // Set before InitUserData, which picks the language to store when there is no settings file.
    setenv("LC_ALL", c.locale, 1);
    instance.InitUserData();
    const Json::Value settings = ReadJson("./save/EnvConfig.json");
    EXPECT_EQ(settings["languageType"].asInt(), c.stored) << c.locale;
    EXPECT_EQ(instance.User().userSettings.languageType, 4) << c.locale;
    EXPECT_EQ(instance.User().userSettings.languageCode, "zh_TW") << c.locale;
    EXPECT_TRUE(instance.User().envConfigMissing);
    EXPECT_TRUE(instance.User().closeQuestionPending);
  }
  const Json::Value settings = ReadJson("./save/EnvConfig.json");
  // Fixes the exact set of stored members; jsoncpp returns the names sorted. The language code is
  // not among them, so only the number is kept on disk.
  EXPECT_EQ(
      settings.getMemberNames(),
      (std::vector<std::string>{"automaticStart", "closeToHide", "downloadLimit", "downloadSpeed",
                                "gamePath", "languageType", "predlcLimit", "predlcSpeed"}));
  EXPECT_FALSE(settings["closeToHide"].asBool());
  EXPECT_EQ(settings["downloadSpeed"].asInt(), 4096);
  EXPECT_EQ(settings["gamePath"].asString(), platform::DefaultGameFolder());
  // Searches the raw text, so it also depends on the writer's blanks around the colon.
  EXPECT_EQ(ReadText("./save/Log.json").find("\"firstInstall\" : true") != std::string::npos, true);
  unsetenv("LC_ALL");
}

TEST_F(UserDataTest, MembersOfAnotherKindAreIgnored) {
  util::CreateFolderTree("./save");
  // Only predlcSpeed is usable here. The others are a number for a boolean, a text for a number, a
  // fraction for a whole number, an empty path and a text for a boolean.
  WriteText("./save/EnvConfig.json",
            R"({"closeToHide": 1, "languageType": "3", "downloadSpeed": 2.5,
                "predlcSpeed": 300, "gamePath": "", "automaticStart": "true"})");
  WriteText("./save/Log.json", R"({"firstInstall": 0, "downloadSize": -4, "downloadTime": 12})");
  core.InitUserData();
  EXPECT_FALSE(core.User().envConfigMissing);
  // The file as a whole parses, so the close question is not raised although closeToHide has the
  // wrong kind. The same member in a damaged file does raise it, as the next test shows.
  EXPECT_FALSE(core.User().closeQuestionPending);
  EXPECT_FALSE(core.User().userSettings.closeToHide);
  EXPECT_EQ(core.User().userSettings.downloadSpeed, 4096);
  EXPECT_EQ(core.User().userSettings.predlcSpeed, 300);
  EXPECT_FALSE(core.User().userSettings.automaticStart);
  EXPECT_EQ(core.GamePath(), platform::DefaultGameFolder()) << "an empty path takes the default";
  // The number 0 is not taken as false, so the default true stays; the negative size below
  // likewise ends as 0.
  EXPECT_TRUE(core.User().downloadRecord.firstInstall);
  EXPECT_EQ(core.User().downloadRecord.downloadSize, 0u);
  EXPECT_EQ(core.User().downloadRecord.downloadTime, 12u);
}

// The damaged copies of EnvConfig.json kept in the save folder, oldest first.
std::vector<std::string> DamagedCopies() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("./save")) {
    const std::string name = entry.path().filename().string();
    // With position 0, rfind only tests whether the name starts with this text. Another file with
    // the same start is returned too, so callers that have one must filter it out.
    if (name.rfind("EnvConfig.json.damaged-", 0) == 0) names.push_back(name);
  }
  // Directory iteration has no defined order. Oldest first holds as long as the endings of the
  // names sort by age.
  std::sort(names.begin(), names.end());
  return names;
}

// A damaged EnvConfig.json is kept beside the new one, and what it still holds at its start
// survives: the game folder, the limits and the close choice are not lost to the defaults.
TEST_F(UserDataTest, DamagedSettingsAreKeptAndTheirLeadingMembersRecovered) {
  // The values set here differ from the defaults, so a lost member shows. The automatic start
  // keeps its default, which is why upTo(0) and upTo(1) expect the same settings.
  data::UserSettings stored;
  stored.languageType = 3;
  stored.gamePath = "/games/Vantora";
  stored.closeToHide = true;
  stored.downloadLimit = true;
  stored.downloadSpeed = 2048;
  stored.predlcLimit = true;
  stored.predlcSpeed = 1024;
  // The real writer makes the text, so the cuts below fall in the layout the launcher itself
  // stores.
  const std::string good = data::WriteUserSettings(stored);
  const auto cutAt = [&](const std::string& marker) { return good.substr(0, good.find(marker)); };
  // Changes the first match only, and the text has to be present. For "2048" that is the download
  // speed.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Nested deeply enough to exhaust the stack of a parser that recurses without a limit.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');

  // What the next start keeps, member by member, with the locale "C" for what is lost.
  data::UserSettings defaults;
  defaults.gamePath = platform::DefaultGameFolder();
  // Expects the first members to be kept and the rest to be defaults. For example, upTo(4) keeps
  // everything through downloadSpeed, while gamePath and what follows fall back.
  const auto upTo = [&](int members) {
    data::UserSettings expected = defaults;
    // The writer's order: automaticStart, closeToHide, downloadLimit, downloadSpeed,
    // gamePath, languageType, predlcLimit, predlcSpeed.
    if (members > 1) expected.closeToHide = stored.closeToHide;
    if (members > 2) expected.downloadLimit = stored.downloadLimit;
    if (members > 3) expected.downloadSpeed = stored.downloadSpeed;
    if (members > 4) expected.gamePath = stored.gamePath;
    if (members > 5) expected.languageType = stored.languageType;
    if (members > 6) expected.predlcLimit = stored.predlcLimit;
    if (members > 7) expected.predlcSpeed = stored.predlcSpeed;
    return expected;
  };
  // In its row closeToHide has the wrong kind and is skipped, the path after it is still
  // recovered, and downloadSpeed has no value and takes the default.
  data::UserSettings gameOnly = defaults;
  gameOnly.gamePath = stored.gamePath;
  data::UserSettings escaped = defaults;
  escaped.gamePath = "/games/\xc3\xa9t\xc3\xa9";

  // A value counts only when its end is certain. The cut inside a number leaves 20 of 2048, which
  // looks like a number, yet only three members are kept. With just the closing brace missing, a
  // line break still follows the last number, so all eight survive. Recovery stops at the first
  // unreadable value, as with NaN, and does not pick up members behind it.
  struct Case {
    const char* name;
    std::string text;
    data::UserSettings kept;
    bool closeAsked;  // the close choice was not recovered
  } cases[] = {
      {"closing brace missing", good.substr(0, good.rfind('}')), upTo(8), false},
      {"cut inside the game folder", cutAt("Vantora\""), upTo(4), false},
      {"cut inside a number", cutAt("48,\n\t\"gamePath"), upTo(3), false},
      {"NaN", replaced("2048", "NaN"), upTo(3), false},
      {"deep nesting",
       replaced("\t\"predlcLimit\"", "\t\"deep\" : " + deep + ",\n\t\"predlcLimit\""), upTo(6),
       false},
      {"first member cut", "{\n\t\"automaticStart\" : fal", upTo(0), true},
      {"not an object", "[true, 1]", upTo(0), true},
      {"close choice of another kind",
       R"({"closeToHide": 1, "gamePath": "/games/Vantora", "downloadSpeed": )", gameOnly, true},
      {"escapes in the game folder",
       R"({"gamePath": "/games/\u00e9t\u00e9", "closeToHide": false,)", escaped, false},
  };
  // Fixes the language that replaces a lost one, so the expected defaults do not depend on the
  // machine.
  setenv("LC_ALL", "C", 1);
  for (const Case& c : cases) {
    // Each row starts with an empty save folder, so the count of one copy below belongs to this
    // row alone.
    util::DeleteFolderTree("./save");
    util::CreateFolderTree("./save");
    WriteText("./save/EnvConfig.json", c.text);
    LauncherCore::ResetForTesting();
    LauncherCore& instance = LauncherCore::Instance();
    instance.InitUserData();

    data::UserSettings written;
    ASSERT_TRUE(data::ParseUserSettings(ReadText("./save/EnvConfig.json"), written)) << c.name;
    // Compares the file rather than the state in memory, because the running language differs from
    // the stored one.
    EXPECT_EQ(written, c.kept) << c.name << ": stored as\n" << ReadText("./save/EnvConfig.json");
    EXPECT_EQ(instance.GamePath(), c.kept.gamePath) << c.name;
    EXPECT_EQ(instance.User().userSettings.downloadSpeed, c.kept.downloadSpeed) << c.name;
    EXPECT_EQ(instance.User().userSettings.closeToHide, c.kept.closeToHide) << c.name;
    // A damaged file counts as missing even when all its members were recovered.
    EXPECT_TRUE(instance.User().envConfigMissing) << c.name;
    EXPECT_EQ(instance.User().closeQuestionPending, c.closeAsked) << c.name;
    const std::vector<std::string> copies = DamagedCopies();
    EXPECT_EQ(copies.size(), 1u) << c.name;
    // The size check above does not end the test on failure, so the index needs its own guard.
    if (!copies.empty()) {
      EXPECT_EQ(ReadText("./save/" + copies[0]), c.text) << c.name << ": kept as it was";
    }
  }
  unsetenv("LC_ALL");
}

TEST_F(UserDataTest, AtMostThreeDamagedCopiesAreKeptTheNewest) {
  util::CreateFolderTree("./save");
  // Shares the start of its name with the damaged copies, so clearing old copies by that start
  // alone would delete it.
  WriteText("./save/EnvConfig.json.damaged-notes.txt", "a player's own file");
  for (int start = 1; start <= 6; ++start) {
    // The text is cut inside the path, so each start finds a damaged file. The number in it tells
    // later which starts the surviving copies come from.
    WriteText("./save/EnvConfig.json", "{\"gamePath\": \"/g" + std::to_string(start));
    LauncherCore::ResetForTesting();
    LauncherCore::Instance().InitUserData();
  }
  std::vector<std::string> kept;
  for (const std::string& name : DamagedCopies())
    if (name != "EnvConfig.json.damaged-notes.txt") kept.push_back(ReadText("./save/" + name));
  EXPECT_EQ(kept.size(), 3u);
  // Sorting by content makes the comparison independent of the copies' names; of six starts, 4, 5
  // and 6 must remain.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"{\"gamePath\": \"/g4", "{\"gamePath\": \"/g5",
                                            "{\"gamePath\": \"/g6"}));
  EXPECT_EQ(ReadText("./save/EnvConfig.json.damaged-notes.txt"), "a player's own file");
  data::UserSettings written;
  EXPECT_TRUE(data::ParseUserSettings(ReadText("./save/EnvConfig.json"), written));
}

TEST_F(UserDataTest, ApplySettingsWritesAndReportsOnlyChanges) {
  core.InitUserData();
  std::vector<std::string> reports;
  // Both hooks write into one list, so the comparisons also check the order of the calls.
  core.Hooks().onSpeedLimitChanged = [&](bool game, int limit) {
    reports.push_back(std::string(game ? "game " : "predl ") + std::to_string(limit));
  };
  core.Hooks().onSettingsChanged = [&](const std::string& autostart, const std::string& close,
                                       int d, int p) {
    reports.push_back("event [" + autostart + "][" + close + "] " + std::to_string(d) + " " +
                      std::to_string(p));
  };
  // With the file gone, any write by ApplySettings would bring it back and be seen.
  util::DeleteFile("./save/EnvConfig.json");
  core.ApplySettings(core.User().userSettings);
  EXPECT_FALSE(util::IsFile("./save/EnvConfig.json")) << "no change writes nothing";
  EXPECT_TRUE(reports.empty());

  data::UserSettings edited = core.User().userSettings;
  edited.downloadLimit = true;
  edited.downloadSpeed = 2048;
  edited.closeToHide = true;
  edited.automaticStart = true;
  edited.gamePath = "/games/Vantora";
  core.ApplySettings(edited);
  // The predownload limit did not change, so it has no report of its own, and the event gives 0
  // for it because that limit is off.
  EXPECT_EQ(reports, (std::vector<std::string>{"game 2048", "event [1][1] 2048 0"}));
  EXPECT_EQ(core.GamePath(), "/games/Vantora");
  EXPECT_TRUE(core.User().userSettings.automaticStart);
  EXPECT_TRUE(util::IsFile(user / "config/autostart/VNTLauncher.desktop"));
  EXPECT_EQ(ReadJson("./save/EnvConfig.json")["gamePath"].asString(), "/games/Vantora");

  reports.clear();
  edited.automaticStart = false;
  edited.predlcLimit = true;
  core.ApplySettings(edited);
  // The close choice is unchanged and arrives as an empty text, while both limits are passed
  // whether changed or not. Switching on the predownload limit brings its stored speed, 4096, into
  // effect.
  EXPECT_EQ(reports, (std::vector<std::string>{"predl 4096", "event [0][] 2048 4096"}));
  EXPECT_FALSE(util::IsFile(user / "config/autostart/VNTLauncher.desktop"));
}

TEST_F(UserDataTest, GameIdPrefersTheLauncherCopy) {
  // The launcher folder is the current folder, so this is the same folder as ./game below.
  core.SetGamePath(launcher / "game");
  util::CreateFolderTree("./game/save");
  util::CreateFolderTree("./save");
  WriteText("./game/save/gid.txt", "from game\n");
  core.LoadGameId();
  EXPECT_EQ(core.User().downloadRecord.gid, "from game\n") << "read whole, not trimmed";
  // Now both copies exist, and the one in the launcher's save folder wins.
  WriteText("./save/gid.txt", "from launcher");
  core.LoadGameId();
  EXPECT_EQ(core.User().downloadRecord.gid, "from launcher");
  EXPECT_TRUE(core.IsGameInstalled(launcher.path()) == false);
  WriteText("./game/TALO.exe", "");
  // An empty argument stands for the game path set above, where the executable was just written.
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
  EXPECT_EQ(core.Snapshot().localLauncherVersion.Get(), "1.0.0");
  EXPECT_EQ(core.Snapshot().localGameVersion.Get(), "10203_5_0");
  EXPECT_EQ(core.Snapshot().targetGameVersion.Get(), "10203_5_0");
  // The first part is split into pairs of digits, 10203 giving 1.2.3, and the third part comes
  // before the second, so 5_0 is shown as 0.5.
  EXPECT_EQ(core.Snapshot().displayGameVersion.Get(), "1.2.3.0.5");
  EXPECT_FALSE(core.HasPendingGameUpdate());
  EXPECT_TRUE(core.ReloadLocalGameMap());
  // The version entry counts as an entry beside "a".
  EXPECT_EQ(core.Worker().versionMaps[core::VersionSlot::kLocalGame].size(), 2u);

  // The folder alone is not enough: the result is 1 until the finished map lies in it, then 0, and
  // -1 when no target is set.
  core.Publish().predownloadTarget = "10203_4_1";
  EXPECT_EQ(core.CheckPredownloadComplete(), 1) << "no finished map yet";
  WriteText("./update/predownload/10203_4_1/predownload_version_map.txt",
            R"({"version": {"md5": "10203_4_1"}})");
  EXPECT_EQ(core.CheckPredownloadComplete(), 0);
  core.Publish().predownloadTarget = "";
  EXPECT_EQ(core.CheckPredownloadComplete(), -1);

  // Third part weighs more than the second: 10203_4_1 is newer than 10203_5_0.
  EXPECT_EQ(core.PrunePredownloadFolders(), 1);
  // The two older-ranked folders are deleted and one is kept, which matches the returned 1.
  EXPECT_EQ(core.Worker().predownloadFolders, (std::vector<std::string>{"10203_4_1"}));
  EXPECT_FALSE(util::IsFolder("./update/predownload/10203_5_0")) << "the installed version goes";
  EXPECT_FALSE(util::IsFolder("./update/predownload/10203_4_0"));
  EXPECT_TRUE(util::IsFolder("./update/predownload/not-a-version")) << "left alone";

  // Without an installed version there is nothing to compare with. An empty text gives -1, and a
  // text that is no version gives -2.
  core.Publish().localGameVersion = "";
  EXPECT_EQ(core.PrunePredownloadFolders(), -1);
  core.Publish().localGameVersion = "x";
  EXPECT_EQ(core.PrunePredownloadFolders(), -2);
  core.Publish().targetGameVersion = "10203_6_0";
  core.Publish().localGameVersion = "10203_5_0";
  EXPECT_TRUE(core.HasPendingGameUpdate());
}

// The record of the newest installed game version only rises: an older version, a text that is
// no game version and a damaged record never lower it.
TEST_F(UserDataTest, TheHighestGameVersionRecordOnlyRises) {
  const std::string record = "./save/HighestGameVersion.json";
  // The steps build on each other, since the core and the record carry over. 0_9_9 does not
  // replace 1_0_1 although its third part is larger, because the first part weighs most. 1.0.0 is
  // ignored for its dots.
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
  // The result is empty although 2_0_0 was recorded a moment ago, so the answer comes from the
  // file and not from memory.
  EXPECT_EQ(core.HighestInstalledGameVersion(), "");
  // With the record unreadable there is nothing to compare with, so 1_0_0 is stored although 2_0_0
  // stood there before.
  core.SetLocalGameVersion("1_0_0");
  EXPECT_EQ(core.HighestInstalledGameVersion(), "1_0_0") << "a damaged record is written anew";
}

}  // namespace
