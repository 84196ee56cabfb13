// Signed version maps end to end: launcher-cli with publisher keys in setting.json against the
// test publisher serving maps and their ".sig" files. A map whose signature does not hold is
// refused before any file is fetched, and the installed game stays as it was.
#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/LauncherCore.h"
#include "core/MapSignature.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "e2e/EndToEndFixture.h"
#include "e2e/InProcessLauncher.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "util/FileOps.h"
#include "util/Json.h"

namespace {

using namespace std::chrono_literals;
using testing_support::EndToEndTest;
using testing_support::InProcessLauncher;
using testing_support::PatternBytes;
using testing_support::ReadText;
using testing_support::WaitFor;
using testing_support::WriteText;

const std::map<std::string, std::string> kRelease1 = {{"a.bin", "release 1 of a"},
                                                      {"data/level0", PatternBytes(50000, 7)}};
const std::map<std::string, std::string> kRelease2 = {{"a.bin", "release 2 of a"},
                                                      {"data/level0", PatternBytes(50000, 8)}};

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string NewKey() {
  std::string pem;
  std::string error;
  EXPECT_TRUE(core::MakeMapKey(pem, error)) << error;
  return pem;
}

std::string PublicText(const std::string& pem) {
  std::string text;
  std::string error;
  EXPECT_TRUE(core::MapPublicKeyText(pem, text, error)) << error;
  return text;
}

class SignedMapTest : public EndToEndTest {
 public:
  using EndToEndTest::files;
  using EndToEndTest::gameFolder;
  using EndToEndTest::PublishGame;

  // Two publisher keys the launcher knows and one it does not.
  const std::string keyA = NewKey();
  const std::string keyB = NewKey();
  const std::string stranger = NewKey();

  std::string GameMap() const { return files() + "/game/version_map.txt"; }

  // Writes "<map>.sig" for the map as it is now.
  void SignFile(const std::string& mapPath, const std::string& pem,
                std::int64_t expires = Now() + 3600, const std::string& version = {}) {
    std::string text;
    std::string error;
    ASSERT_TRUE(core::SignMap(ReadText(mapPath), pem, expires, text, error, version)) << error;
    WriteText(mapPath + ".sig", text);
  }

  // setting.json with the publisher keys, or none.
  void TrustKeys(const std::vector<std::string>& pems) {
    const std::string path = launcherFolder() + "/save/setting.json";
    Json::Value settings;
    std::string error;
    ASSERT_TRUE(util::ParseJsonText(ReadText(path), settings, error)) << error;
    settings.removeMember("MapPublicKeys");
    for (const auto& pem : pems) settings["MapPublicKeys"].append(PublicText(pem));
    WriteText(path, util::WriteJsonText(settings));
  }

  // Release 1 published with every map signed by key A.
  void PublishSignedRelease1() {
    SignFile(files() + "/launcher/launcher_version_map.txt", keyA);
    PublishGame(kRelease1, "1_0_0");
    SignFile(GameMap(), keyA);
  }

  // Release 1 installed with key A known and every published map signed by it.
  void InstallRelease1() {
    TrustKeys({keyA, keyB});
    PublishSignedRelease1();
    std::string output;
    ASSERT_EQ(RunCli({"install", gameFolder()}, &output), 0);
    EXPECT_NE(output.find("map signature: version_map.txt verified"), std::string::npos);
    ExpectInstalled(kRelease1, "1_0_0");
  }

  void ExpectInstalled(const std::map<std::string, std::string>& release,
                       const std::string& version) {
    for (const auto& [key, bytes] : release)
      EXPECT_EQ(ReadText(gameFolder() + "/" + key), bytes) << key;
    EXPECT_EQ(core::ReadMapVersion(gameFolder() + "/version_map.txt", ""), version);
    EXPECT_FALSE(util::IsFile(gameFolder() + "/tmp_version_map.txt"));
  }

  // Bytes of game files served: neither the map nor its signature count.
  std::int64_t FileBytesServed() {
    std::int64_t total = 0;
    for (const auto& [path, stats] : publisher_->Stats())
      if (path.rfind("game/", 0) == 0 && path.rfind("game/version_map.txt", 0) != 0)
        total += stats.bytes;
    return total;
  }
};

struct SignatureCase {
  const char* name;
  // Publishes release 2 (1_0_1) with its map and signature as the case says.
  std::function<void(SignedMapTest&)> publish;
  const char* reason;  // empty: the update goes through
};

void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }

void PublishRelease2(SignedMapTest& t) { t.PublishGame(kRelease2, "1_0_1"); }

const SignatureCase kCases[] = {
    {"Valid",
     [](SignedMapTest& t) {
       PublishRelease2(t);
       t.SignFile(t.GameMap(), t.keyA);
     },
     ""},
    {"ValidWithTheSecondKey",
     [](SignedMapTest& t) {
       PublishRelease2(t);
       t.SignFile(t.GameMap(), t.keyB);
     },
     ""},
    {"OneByteOfTheMapChanged",
     [](SignedMapTest& t) {
       PublishRelease2(t);
       t.SignFile(t.GameMap(), t.keyA);
       std::string map = ReadText(t.GameMap());
       const auto at = map.find("\"md5\" : \"") + 9;  // a digest's first digit
       map[at] = map[at] == '0' ? '1' : '0';
       WriteText(t.GameMap(), map);
     },
     "bad signature: the map is not the one signed"},
    {"SignatureOfAnotherKeyUnderAKnownKeyId",
     [](SignedMapTest& t) {
       PublishRelease2(t);
       t.SignFile(t.GameMap(), t.stranger);
       std::string text = ReadText(t.GameMap() + ".sig");
       std::string publicA;
       std::string error;
       ASSERT_TRUE(core::MapPublicKeyText(t.keyA, publicA, error));
       core::MapPublicKey known;
       ASSERT_TRUE(core::ParseMapPublicKey(publicA, known, error));
       text.replace(text.find("key-id: ") + 8, 16, known.keyId);
       WriteText(t.GameMap() + ".sig", text);
     },
     "bad signature"},
    {"UnknownKeyId",
     [](SignedMapTest& t) {
       PublishRelease2(t);
       t.SignFile(t.GameMap(), t.stranger);
     },
     "unknown key"},
    {"Expired",
     [](SignedMapTest& t) {
       PublishRelease2(t);
       t.SignFile(t.GameMap(), t.keyA, Now() - 60);
     },
     "expired signature"},
    {"VersionInTheSignatureNotTheMaps",
     [](SignedMapTest& t) {
       PublishRelease2(t);
       t.SignFile(t.GameMap(), t.keyA, Now() + 3600, "1_0_2");
     },
     "version mismatch"},
    {"MissingSignature", [](SignedMapTest& t) { PublishRelease2(t); }, "missing signature"},
    {"GarbageSignature",
     [](SignedMapTest& t) {
       PublishRelease2(t);
       WriteText(t.GameMap() + ".sig", PatternBytes(3000, 9));
     },
     "damaged signature file"},
    // A replayed older map never moves the player back.
    {"OlderRelease",
     [](SignedMapTest& t) {
       t.PublishGame(kRelease2, "0_9_0");
       t.SignFile(t.GameMap(), t.keyA);
     },
     "older than the installed version"},
};

class SignatureTableTest : public SignedMapTest,
                           public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(SignatureTableTest, UpdateEndsAsTheSignatureSays) {
  const SignatureCase& c = GetParam();
  InstallRelease1();
  c.publish(*this);
  publisher_->ResetStats();
  std::string output;
  const int code = RunCli({"update"}, &output);
  if (std::string(c.reason).empty()) {
    EXPECT_EQ(code, 0);
    EXPECT_NE(output.find("map signature: version_map.txt verified"), std::string::npos);
    ExpectInstalled(kRelease2, "1_0_1");
    return;
  }
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("Load Failed:"), std::string::npos) << "the map's error path";
  EXPECT_NE(output.find(std::string("map signature: version_map.txt refused: ") + c.reason),
            std::string::npos)
      << "expected the reason \"" << c.reason << "\"";
  EXPECT_EQ(output.find("Ready"), std::string::npos);
  ExpectInstalled(kRelease1, "1_0_0");
  EXPECT_EQ(FileBytesServed(), 0) << "no file of a refused map travels";
}

INSTANTIATE_TEST_SUITE_P(Cases, SignatureTableTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The installed map can be lost or damaged while its files stay; the newest game version ever
// installed is kept apart from it, so a replayed older map is still refused, and the same
// version still repairs the game.
TEST_F(SignedMapTest, AnOlderMapIsRefusedAlsoWhenTheInstalledMapDoesNotRead) {
  InstallRelease1();
  PublishRelease2(*this);
  SignFile(GameMap(), keyA);
  ASSERT_EQ(RunCli({"update"}), 0);
  ExpectInstalled(kRelease2, "1_0_1");
  const std::string installedMap = gameFolder() + "/version_map.txt";
  const std::string release2Map = ReadText(installedMap);
  struct Case {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"deleted", [&] { util::DeleteFile(installedMap); }},
      {"cut in half",
       [&] { WriteText(installedMap, release2Map.substr(0, release2Map.size() / 2)); }},
      {"without its version", [&] { WriteText(installedMap, "{}"); }},
  };
  for (const auto& c : cases) {
    WriteText(installedMap, release2Map);
    c.damage();
    PublishGame(kRelease1, "1_0_0");  // an older release, signed: a replay
    SignFile(GameMap(), keyA);
    publisher_->ResetStats();
    std::string output;
    EXPECT_EQ(RunCli({"update"}, &output), 1) << c.name;
    EXPECT_NE(output.find("map signature: version_map.txt refused: older than the installed "
                          "version: 1_0_0 is older than 1_0_1"),
              std::string::npos)
        << c.name;
    EXPECT_EQ(FileBytesServed(), 0) << c.name << ": no file of a refused map travels";
    for (const auto& [key, bytes] : kRelease2)
      EXPECT_TRUE(ReadText(gameFolder() + "/" + key) == bytes) << c.name << ": " << key;
  }
  // The installed version itself is no rollback: it mends the map.
  PublishRelease2(*this);
  SignFile(GameMap(), keyA);
  ASSERT_EQ(RunCli({"update"}), 0);
  ExpectInstalled(kRelease2, "1_0_1");
}

// The gate's inline map carries no signature: with a key known it is left aside and the
// signed map comes from the download servers.
TEST_F(SignedMapTest, InlineMapOfTheGateIsReplacedByTheSignedOne) {
  publisher_->SetScenario(publisher::GateScenario::kCdn);
  InstallRelease1();
  EXPECT_GE(publisher_->Stats()["game/version_map.txt"].requests, 1);
  EXPECT_GE(publisher_->Stats()["game/version_map.txt.sig"].requests, 1);
}

// The launcher's own map and the pre-download map need their signatures too.
TEST_F(SignedMapTest, UnsignedLauncherAndPreDownloadMapsAreRefused) {
  InstallRelease1();
  WriteText(files() + "/launcher/launcher_version_map.txt.sig", "");
  PublishGame(kRelease2, "1_0_1", "predownload");
  publisher_->ResetStats();
  std::string output;
  RunCli({"predownload"}, &output);
  EXPECT_NE(output.find("launcher_version_map.txt refused: damaged signature file"),
            std::string::npos);
  EXPECT_NE(output.find("map signature: version_map.txt refused: missing signature"),
            std::string::npos);
  EXPECT_NE(output.find("PreDlc parse remote Failed"), std::string::npos);
  for (const auto& [path, stats] : publisher_->Stats()) {
    const bool preDownloadFile =
        path.rfind("predownload/", 0) == 0 && path.rfind("predownload/version_map.txt", 0) != 0;
    EXPECT_FALSE(preDownloadFile) << path << " was served";
  }
  EXPECT_FALSE(util::IsFolder(launcherFolder() + "/update/predownload/1_0_1"));
  ExpectInstalled(kRelease1, "1_0_0");
}

// `launcher-cli status` reports what the pipeline would take: a game map whose signature does
// not hold is named as not used, and a pre-download whose map is unsigned is not offered.
TEST_F(SignedMapTest, StatusReportsOnlyTheMapsThePipelineTakes) {
  InstallRelease1();
  PublishRelease2(*this);
  SignFile(GameMap(), stranger);
  std::string output;
  EXPECT_EQ(RunCli({"status"}, &output), 0);
  EXPECT_NE(output.find("map signature: version_map.txt refused: unknown key"), std::string::npos);
  EXPECT_NE(output.find("Server map:        not used (unknown key"), std::string::npos) << output;
  EXPECT_EQ(output.find("1_0_1"), std::string::npos) << "a refused map offers nothing";

  SignFile(GameMap(), keyA);
  EXPECT_EQ(RunCli({"status"}, &output), 0);
  EXPECT_NE(output.find("Server version:    1_0_1 (update available)"), std::string::npos)
      << output;
  ASSERT_EQ(RunCli({"update"}, &output), 0);

  // A pre-download is offered to an installed game that is current.
  PublishGame({{"a.bin", "release 3 of a"}}, "1_0_2", "predownload");
  EXPECT_EQ(RunCli({"status"}, &output), 0);
  EXPECT_NE(output.find("Pre-download:      none"), std::string::npos) << "its map is unsigned";
  SignFile(files() + "/predownload/version_map.txt", keyA);
  EXPECT_EQ(RunCli({"status"}, &output), 0);
  EXPECT_NE(output.find("Pre-download:      version 1_0_2, "), std::string::npos) << output;
  ExpectInstalled(kRelease2, "1_0_1");
}

// A key list of a shape the launcher cannot read leaves it with no key, not without checks:
// even a map signed by the very key named in it is refused, and nothing is installed.
struct KeyListCase {
  const char* name;
  const char* value;  // the "MapPublicKeys" member, KEY standing for keyA's public text
  const char* said;   // what stderr says could not be read
};

void PrintTo(const KeyListCase& c, std::ostream* os) { *os << c.name; }

const KeyListCase kKeyListCases[] = {
    {"Object", R"({"k": "KEY"})", "\"MapPublicKeys\" is an object"},
    {"NestedList", R"([["KEY"]])", "MapPublicKeys[0] is an array"},
    {"EmptyText", R"([""])", "MapPublicKeys[0] is an empty text"},
    {"NullElement", R"([null])", "MapPublicKeys[0] is null"},
};

class KeyListShapeTest : public SignedMapTest, public ::testing::WithParamInterface<KeyListCase> {};

TEST_P(KeyListShapeTest, InstallIsRefusedWithTheSignatureError) {
  const KeyListCase& c = GetParam();
  const std::string path = launcherFolder() + "/save/setting.json";
  std::string value = c.value;
  if (const auto at = value.find("KEY"); at != std::string::npos)
    value.replace(at, 3, PublicText(keyA));
  std::string text = ReadText(path);
  text.insert(text.rfind('}'), ",\n\t\"MapPublicKeys\" : " + value + "\n");
  WriteText(path, text);
  PublishSignedRelease1();

  std::string output;
  EXPECT_EQ(RunCli({"install", gameFolder()}, &output), 1);
  EXPECT_NE(output.find("map signature: version_map.txt refused: unknown key"), std::string::npos);
  EXPECT_NE(output.find("Load Failed:"), std::string::npos);
  EXPECT_NE(output.find(c.said), std::string::npos) << "says what could not be read";
  EXPECT_FALSE(util::IsFile(gameFolder() + "/version_map.txt"));
  EXPECT_EQ(FileBytesServed(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyListShapeTest, ::testing::ValuesIn(kKeyListCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Without a key nothing changes: no signature is asked for, an unsigned inline map serves.
TEST_F(SignedMapTest, WithoutKeysMapsAreTakenUnsigned) {
  publisher_->SetScenario(publisher::GateScenario::kCdn);
  PublishGame(kRelease1, "1_0_0");
  WriteText(GameMap() + ".sig", "damaged");
  std::string output;
  ASSERT_EQ(RunCli({"install", gameFolder()}, &output), 0);
  ExpectInstalled(kRelease1, "1_0_0");
  EXPECT_EQ(output.find("map signature"), std::string::npos);
  for (const auto& [path, stats] : publisher_->Stats())
    EXPECT_EQ(path.find(".sig"), std::string::npos) << path << " was asked for";
  // The inline map served the install. (The map may still be asked for once: the ready state's
  // first look for a newer release can start before launcher-cli ends.)
  EXPECT_EQ(output.find("Fetching the version map"), std::string::npos) << output;
}

// The ready state's periodic check waits for the game map's signature beside a running
// pre-download. A signature that never comes holds neither the pre-download's bytes nor its
// progress notifications.
TEST_F(SignedMapTest, ASilentSignatureHoldsNeitherThePredownloadNorItsProgress) {
  constexpr std::int64_t kPace = 2000000;  // bytes per second
  InstallRelease1();
  std::map<std::string, std::string> next = kRelease1;
  next["big.bin"] = PatternBytes(30000000, 5);
  PublishGame(next, "1_0_1", "predownload");
  SignFile(files() + "/predownload/version_map.txt", keyA);
  publisher_->SetFaults("predownload/big.bin", {.bytesPerSecond = kPace});
  InProcessLauncher launcher(launcherFolder());
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_TRUE(launcher.WaitReady());
  core.Asks().predownloadRequested = true;
  core.StartPreDownload();
  ASSERT_TRUE(
      WaitFor([&] { return publisher_->Stats()["predownload/big.bin"].bytes > kPace / 2; }, 60s));

  publisher_->SetFaults("game/version_map.txt.sig", {.neverAnswer = true});
  launcher.clock.Advance(31 * 60000);  // the periodic check of the game
  ASSERT_TRUE(
      WaitFor([&] { return publisher_->Stats()["game/version_map.txt.sig"].requests >= 1; }, 20s));
  const std::int64_t from = publisher_->Stats()["predownload/big.bin"].bytes;
  const std::size_t messages = launcher.window.LParamsOf(core::WM_DOWNLOAD_PROGRESS).size();
  // The test clock moves along, so the engine's once-a-second progress can come.
  EXPECT_TRUE(WaitFor(
      [&] {
        launcher.clock.Advance(100);
        return publisher_->Stats()["predownload/big.bin"].bytes > from + 2 * kPace;
      },
      20s))
      << "the pre-download stopped";
  EXPECT_GE(launcher.window.LParamsOf(core::WM_DOWNLOAD_PROGRESS).size(), messages + 1)
      << "progress keeps coming";
  EXPECT_NE(core.Snapshot().predownloadStage.load(), core::PreDownloadStage::kFailed);
}

// One request as nginx logged it: the client connection, when it arrived and ended, its path.
struct LoggedRequest {
  std::string connection;
  double start = 0;  // seconds
  double end = 0;
  std::string uri;
};

std::vector<LoggedRequest> ReadAccessLog(const std::string& text) {
  std::vector<LoggedRequest> requests;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    LoggedRequest request;
    std::string protocol;
    double took = 0;
    int status = 0;
    if (!(fields >> request.connection >> protocol >> request.end >> took >> status >> request.uri))
      continue;
    request.start = request.end - took;
    requests.push_back(request);
  }
  return requests;
}

// The first request for `uri`, or one with an empty path when there was none.
LoggedRequest FirstFor(const std::vector<LoggedRequest>& requests, const std::string& uri) {
  for (const LoggedRequest& request : requests)
    if (request.uri == uri) return request;
  return {};
}

// An install behind nginx over HTTPS and HTTP/2 with every map signed. The maps are answered
// slowly (nginx's limit_rate), so that whatever goes out beside a map reaches nginx while the
// map is still being answered, and whatever waits for it comes after its end.
TEST_F(SignedMapTest, AnInstallAsksTheMapsTogetherOnOneConnection) {
  PublishSignedRelease1();
  const std::string port = std::to_string(publisher_->port());
  auto slow = [&](const std::string& uri, const std::string& path) {
    const std::size_t rate = std::max<std::size_t>(16, ReadText(path).size() / 2);
    return "    location = " + uri + " {\n      proxy_pass http://127.0.0.1:" + port +
           ";\n      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n" +
           "      limit_rate " + std::to_string(rate) + ";\n    }\n";
  };
  testing_support::NginxOptions options;
  options.upstreamPort = publisher_->port();
  options.locations = slow("/files/launcher/launcher_version_map.txt",
                           files() + "/launcher/launcher_version_map.txt") +
                      slow("/files/game/version_map.txt", GameMap());
  testing_support::NginxServer nginx(options);
  ASSERT_TRUE(nginx.ok());
  publisher_->SetPublicBase(nginx.origin());
  WriteSettings(nginx.origin(), nginx.caFile());
  TrustKeys({keyA});
  std::string output;
  ASSERT_EQ(RunCli({"install", gameFolder()}, &output), 0) << output;
  ExpectInstalled(kRelease1, "1_0_0");

  const std::vector<LoggedRequest> requests = ReadAccessLog(nginx.AccessLog());
  const LoggedRequest launcherMap = FirstFor(requests, "/files/launcher/launcher_version_map.txt");
  const LoggedRequest launcherSig =
      FirstFor(requests, "/files/launcher/launcher_version_map.txt.sig");
  const LoggedRequest gameMap = FirstFor(requests, "/files/game/version_map.txt");
  const LoggedRequest gameSig = FirstFor(requests, "/files/game/version_map.txt.sig");
  ASSERT_FALSE(launcherMap.uri.empty() || launcherSig.uri.empty() || gameMap.uri.empty() ||
               gameSig.uri.empty())
      << nginx.AccessLog();
  EXPECT_LT(launcherSig.start, launcherMap.end) << "the signature went out beside its map\n"
                                                << nginx.AccessLog();
  EXPECT_LT(gameSig.start, gameMap.end) << "the signature went out beside its map";
  EXPECT_LT(gameMap.start, launcherMap.end) << "the game's map went out beside the launcher's";

  // The gate, the maps, their signatures and the game's files: one connection.
  std::set<std::string> connections;
  double firstFile = 0;
  int before = 0;  // requests that reached nginx before the first game file
  for (const LoggedRequest& request : requests) {
    const bool map = request.uri.find("version_map.txt") != std::string::npos;
    const bool gameFile = request.uri.rfind("/files/game/", 0) == 0 && !map;
    if (request.uri.rfind("/gate/", 0) == 0 || map || gameFile)
      connections.insert(request.connection);
    if (gameFile && (firstFile == 0 || request.start < firstFile)) firstFile = request.start;
  }
  for (const LoggedRequest& request : requests)
    if (request.start < firstFile) ++before;
  EXPECT_EQ(connections.size(), 1u) << nginx.AccessLog();
  std::printf("first game file %.3f s after the first request, %d requests before it\n",
              firstFile - requests.front().start, before);
}

// A mirror that lags behind fails the map but still holds the signature of an older map: the
// signature of the map that came from the next server is asked there first.
TEST_F(SignedMapTest, TheSignatureComesFromTheServerTheMapCameFrom) {
  InstallRelease1();
  const std::string olderSignature = ReadText(GameMap() + ".sig");
  PublishRelease2(*this);
  SignFile(GameMap(), keyA);
  util::CreateFolderTree(files() + "/stale");
  WriteText(files() + "/stale/version_map.txt.sig", olderSignature);
  Json::Value others(Json::objectValue);
  others["DlcAddr"].append("{base}files/launcher/");
  Json::Value gate(Json::objectValue);
  gate["DlcAddr"].append("{base}files/stale/");
  gate["DlcAddr"].append("{base}files/game/");
  gate["Others"] = util::WriteCompactJsonText(others);
  WriteText(publisherRoot() + "/gate.json", util::WriteCompactJsonText(gate));
  publisher_->SetScenario(publisher::GateScenario::kFile);
  std::string output;
  ASSERT_EQ(RunCli({"update"}, &output), 0) << output;
  EXPECT_NE(output.find("map signature: version_map.txt verified"), std::string::npos) << output;
  ExpectInstalled(kRelease2, "1_0_1");
}

}  // namespace
