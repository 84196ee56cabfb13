/*
 * Builds the world an end-to-end test runs in: a launcher folder, a publisher serving releases
 * from disk, and the launcher-cli runs against both. The constructor's order matters, since the
 * settings written last need the base address of a publisher that already exists. A test then
 * replaces a release folder with PublishGame, runs the command with RunCli and compares what the
 * publisher's counters say was served. The state they share is the folder tree below root_ and
 * those counters.
 */
#include "e2e/EndToEndFixture.h"

#include <dirent.h>
#include <json/json.h>

#include "support/ChildProcess.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"
#include "util/PathText.h"

namespace testing_support {

std::string PatternBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // The + 1 keeps seed 0 from giving a zero state, which the xorshift steps below would hold at
  // zero for every byte.
  std::uint64_t state = 0x9e3779b97f4a7c15ULL * (seed + 1);
  for (std::size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<char>(state);
  }
  return bytes;
}

// A folder that cannot be opened gives the same empty set as an empty one.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(dir);
  }
  return names;
}

EndToEndTest::EndToEndTest() {
  IsolateUserFolders(root_ / "user");
  util::CreateFolderTree(launcherFolder() + "/save");
  util::CreateFolderTree(files() + "/game");
  util::CreateFolderTree(files() + "/launcher");
  // EXPECT rather than ASSERT, here and below: a fatal assertion returns from its function, which
  // a constructor does not allow.
  EXPECT_TRUE(util::CopyFileOver(LAUNCHER_EXE, launcherFolder() + "/launcher.exe", 0755));
  publisher_ = std::make_unique<publisher::Publisher>(publisherRoot());
  EXPECT_TRUE(publisher_->ok());
  PublishLauncherMap();
  WriteSettings(publisher_->ownBase());
}

EndToEndTest::~EndToEndTest() { publisher_.reset(); }

void EndToEndTest::WriteSettings(const std::string& base, const std::string& caFile,
                                 int updateInterval) {
  Json::Value settings(Json::objectValue);
  settings["GateURLs"].append(base + "gate/");
  settings["TrackURL"] = base + "track/json_track";
  if (!caFile.empty()) settings["CaFile"] = caFile;
  if (updateInterval) settings["UpdateInterval"] = updateInterval;
  WriteText(launcherFolder() + "/save/setting.json", util::WriteJsonText(settings));
}

// Deletes the old release first, so that no key dropped from `content` stays in the folder from
// which the tool makes the map. An ASSERT here ends only this function; a caller that must stop
// has to look at HasFatalFailure.
void EndToEndTest::PublishGame(const std::map<std::string, std::string>& content,
                               const std::string& version, const std::string& folder) {
  const std::string game = files() + "/" + folder;
  util::DeleteFolderTree(game);
  util::CreateFolderTree(game);
  ASSERT_TRUE(util::CopyFileOver(STAND_IN_GAME_EXE, game + "/TALO.exe"));
  for (const auto& [key, bytes] : content) {
    const std::string path = util::JoinPath(game, key);
    util::CreateFolderTree(util::SplitAtLastSeparator(path).folder);
    WriteText(path, bytes);
  }
  ChildProcess maker(MAKE_RELEASE_EXE, {game, version}, "", root_ / "make-release.log");
  ASSERT_EQ(maker.Wait(std::chrono::seconds(60)), 0);
}

void EndToEndTest::PublishLauncherMap(const std::string& mapText) {
  std::string text = mapText;
  if (text.empty()) {
    // Static, so launcher.exe is hashed once per test process and not for each fixture.
    static const util::Md5Result installed = util::Md5OfFile(LAUNCHER_EXE);
    Json::Value entry(Json::objectValue);
    entry["md5"] = installed.md5;
    entry["size"] = static_cast<Json::Int64>(installed.count);
    Json::Value map(Json::objectValue);
    map["version"] = "1.0.0";
    map["list"]["launcher.exe"] = entry;
    text = util::WriteJsonText(map);
  }
  WriteText(files() + "/launcher/launcher_version_map.txt", text);
}

// The log is read only after the process has ended, and it is echoed to the test's own output, so
// a failed test shows each run.
int EndToEndTest::RunCli(const std::vector<std::string>& arguments, std::string* output,
                         std::chrono::seconds timeout) {
  std::vector<std::string> all = {"--launcher-folder", launcherFolder()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const std::string log = root_ / "cli.log";
  ChildProcess cli(LAUNCHER_CLI_EXE, all, "", log);
  const int code = cli.Wait(timeout);
  const std::string printed = ReadText(log);
  if (output) *output = printed;
  std::printf("--- launcher-cli");
  for (const auto& word : arguments) std::printf(" %s", word.c_str());
  std::printf(" -> %d\n%s", code, printed.c_str());
  return code;
}

std::int64_t EndToEndTest::GameBytesServed(const std::string& folder) {
  std::int64_t total = 0;
  for (const auto& [path, stats] : publisher_->Stats())
    if (path.rfind(folder + "/", 0) == 0 && path != folder + "/version_map.txt")
      total += stats.bytes;
  return total;
}

}  // namespace testing_support
