// Hostile servers, damaged folders and bad records, one case per row: launcher-cli runs
// against the test publisher and each row checks how the run ends and what it left on disk.
// Nothing here may hang, install an unchecked byte, write outside the launcher's folders or
// print a server's control characters.
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/VersionMap.h"
#include "e2e/EndToEndFixture.h"
#include "support/ChildProcess.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::EndToEndTest;
using testing_support::PatternBytes;
using testing_support::ReadText;
using testing_support::WriteText;

// Both this a.bin and the "release 2 of a" that later cases publish have 14 bytes, so an update
// between them can be told only by digest, never by size.
const std::map<std::string, std::string>& Release1() {
  static const std::map<std::string, std::string> release = {
      {"a.bin", "release 1 of a"},
      {"data/level0", PatternBytes(200000, 7)},
  };
  return release;
}

// Uses lstat, so a dangling link counts as existing. For a link's target, such as outside.txt, it
// tells whether something was created through the link.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Newline is the one control character let through; tab and carriage return count as hostile. The
// cast matters where char is signed: UTF-8 bytes above 0x7F would be negative there and pass for
// values below 0x20.
bool HasControlCharacters(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
  }
  return false;
}

// Declared ahead because the case's functions take the fixture by reference, while the fixture's
// own base class needs the case type.
class HostileInputTest;

// One row of the table. The test calls `arrange` on a fixture whose publisher already serves
// release 1, runs launcher-cli with the arguments it returns, compares the exit code and then
// hands the printed output to `check`.
struct HostileCase {
  const char* name;
  // Prepares the folders and the publisher; returns the launcher-cli arguments.
  std::function<std::vector<std::string>(HostileInputTest&)> arrange;
  // The rows expect 0 for a completed run, 1 for a run that failed and 2 for a folder name refused
  // as an argument.
  int exitCode;
  std::function<void(HostileInputTest&, const std::string& output)> check;
  bool needsNonRoot = false;  // root writes into read-only folders
};

// Test names show the case's name, not its bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// The using declarations make the fixture's protected members public, because the lambdas in the
// table are not members and could not reach them otherwise.
class HostileInputTest : public EndToEndTest, public ::testing::WithParamInterface<HostileCase> {
 public:
  using EndToEndTest::files;
  using EndToEndTest::GameBytesServed;
  using EndToEndTest::gameFolder;
  using EndToEndTest::launcherFolder;
  using EndToEndTest::publisher_;
  using EndToEndTest::PublishGame;
  using EndToEndTest::RunCli;

  // Paths beside the launcher folder "L" and the game folder "G", so a file that appears here,
  // such as outside.txt, was written outside both.
  std::string Path(const std::string& relative) const { return root_ / relative; }

  // Installs release 1 into the game folder; the case's run comes after.
  void Install() { ASSERT_EQ(RunCli({"install", gameFolder()}), 0); }

  // Changes the published game map's JSON as `edit` says.
  void EditPublishedMap(const std::function<void(Json::Value&)>& edit) {
    // Only the map changes; the files beside it stay as published. It needs a map that is already
    // there, which the test body provides by publishing release 1 before `arrange` runs.
    const std::string mapPath = files() + "/game/version_map.txt";
    Json::Value map;
    std::string error;
    ASSERT_TRUE(util::ParseJsonText(ReadText(mapPath), map, error)) << error;
    edit(map);
    WriteText(mapPath, util::WriteJsonText(map));
  }

  // Adds entries to the published game map (keeping its shape) and their bytes to the files.
  void AddToPublishedMap(const std::map<std::string, std::pair<std::string, std::string>>& added) {
    const std::string mapPath = files() + "/game/version_map.txt";
    Json::Value map;
    std::string error;
    ASSERT_TRUE(util::ParseJsonText(ReadText(mapPath), map, error)) << error;
    // The digest is taken as given while the size comes from the bytes, so a case can publish an
    // entry whose digest is empty or wrong and whose size is still right.
    for (const auto& [key, digestAndBytes] : added) {
      map[key]["md5"] = digestAndBytes.first;
      map[key]["size"] = static_cast<Json::Int64>(digestAndBytes.second.size());
      WriteText(files() + "/game/" + key, digestAndBytes.second);
    }
    WriteText(mapPath, util::WriteJsonText(map));
  }
};

// The "Game folder:" line launcher-cli prints first.
std::string PrintedGameFolder(const std::string& output) {
  const std::string label = "Game folder: ";
  const auto at = output.find(label);
  // For "Game folder: /x/G\n" the label is found at 0 and has 13 characters, and the newline is at
  // 17, so 17 - 0 - 13 = 4 characters are returned. Without the label the result is empty, which
  // the caller asserts against.
  if (at == std::string::npos) return {};
  return output.substr(at + label.size(), output.find('\n', at) - at - label.size());
}

// Checks the two content files and the version of the stored map. It ignores TALO.exe and whatever
// else lies in the folder, so stray files do not fail it.
void ExpectRelease1In(const std::string& folder) {
  for (const auto& [key, bytes] : Release1()) {
    // Only a regular file is read: a FIFO left in place would block the test.
    ASSERT_TRUE(util::IsFile(folder + "/" + key)) << folder << "/" << key;
    EXPECT_EQ(ReadText(folder + "/" + key), bytes) << folder << "/" << key;
  }
  EXPECT_EQ(core::ReadMapVersion(folder + "/version_map.txt", ""), "1_0_0");
}

// Covers only the text; the exit code is compared in the test body. The search for "Ready" takes
// in the whole output, so an early report of success fails the case even when an error follows it.
void ExpectFailedWith(const std::string& output, const std::string& text) {
  EXPECT_NE(output.find(text), std::string::npos) << "expected \"" << text << "\"";
  EXPECT_EQ(output.find("Ready"), std::string::npos) << "a failed run never reports Ready";
}

// Creates an empty file at `path` and returns the path, for truncate to make it sparse.
std::string WriteSparse(const std::string& path) {
  // truncate needs a file that exists. Extending an empty one leaves a hole that reads as zeros
  // and takes no data blocks.
  WriteText(path, "");
  return path;
}

// A Unix socket file left at `path`, as a crashed program leaves one.
void MakeSocketFile(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed above and one byte is held back, so the copied path always ends in a
  // null. A path longer than the field would be cut, and the socket would then appear under
  // another name.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // Binding is what creates the file. Closing the descriptor does not remove it, so the file stays
  // with nobody listening.
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

// Rows hold only functions, which get their fixture when the test runs; nothing here touches a
// folder while the table is built. A row that changes process state or file modes undoes it at the
// start of its `check`.
const HostileCase kCases[] = {
    // No success without a game.
    {"InstallIntoAFolderThatDoesNotExistYet",
     [](HostileInputTest&) { return std::vector<std::string>{"install"}; }, 0,
     [](HostileInputTest&, const std::string& output) {
       // The command named no folder, so the one the launcher chose is read from what it printed.
       const std::string folder = PrintedGameFolder(output);
       ASSERT_FALSE(folder.empty());
       ExpectRelease1In(folder);
     }},
    {"TmpMapThatCannotBeWritten",
     [](HostileInputTest& t) {
       util::CreateFolderTree(t.gameFolder() + "/tmp_version_map.txt");
       // The entry inside keeps the folder from being cleared by a plain rmdir, so the temporary
       // map cannot take its name.
       WriteText(t.gameFolder() + "/tmp_version_map.txt/in-the-way", "a folder at the name");
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     1,
     [](HostileInputTest&, const std::string& output) {
       ExpectFailedWith(output, "tmp_version_map.txt");
     }},
    {"MapThatCannotBePromoted",
     [](HostileInputTest& t) {
       util::CreateFolderTree(t.gameFolder() + "/version_map.txt");
       // The same obstacle one step later: the temporary map's name is free, but a file cannot be
       // renamed onto a folder.
       WriteText(t.gameFolder() + "/version_map.txt/in-the-way", "a folder at the name");
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     1,
     [](HostileInputTest&, const std::string& output) {
       ExpectFailedWith(output, "version_map.txt");
     }},
    {"GamePathTooLongForTheSystem",
     [](HostileInputTest& t) {
       // One path component of 300 bytes is above the 255 that common Linux file systems allow, so
       // the folder can never be created.
       return std::vector<std::string>{"install", t.Path(std::string(300, 'n'))};
     },
     1,
     [](HostileInputTest&, const std::string& output) {
       ExpectFailedWith(output, "cannot be written");
     }},
    {"ApplyListOfAnotherGameFolder",
     [](HostileInputTest& t) {
       // An apply into the first folder stopped short; its list names files of the same
       // version, and one the map does not have.
       t.Install();
       // The list carries the version being installed, 1_0_0, so its version alone does not show
       // that it belongs to another folder. H starts empty: if the listed files were taken as
       // already applied, they would be missing at the end.
       WriteText(t.launcherFolder() + "/update/apply_list.txt",
                 R"({"version": "1_0_0", "fileList": ["a.bin", "data/level0", "TALO.exe",)"
                 R"( "ghost.bin"]})");
       return std::vector<std::string>{"install", t.Path("H")};
     },
     0, [](HostileInputTest& t, const std::string&) { ExpectRelease1In(t.Path("H")); }},
    {"ApplyListNamingAHugeSparseFile",
     [](HostileInputTest& t) {
       // The list says a.bin was moved already; a file of another size stands there instead,
       // a terabyte that takes no disk space and hours to hash.
       t.Install();
       auto release2 = Release1();
       release2["a.bin"] = "release 2 of a";
       t.PublishGame(release2, "1_0_1");
       WriteText(t.launcherFolder() + "/update/apply_list.txt",
                 R"({"version": "1_0_1", "fileList": ["a.bin"]})");
       // The shift is done in 64 bits, since 1 << 40 would overflow an int. The map says 14 bytes
       // for a.bin and the file has 1,099,511,627,776, so the sizes alone show the mismatch;
       // hashing it would run past the test's 60 second limit.
       EXPECT_EQ(::truncate((t.gameFolder() + "/a.bin").c_str(), std::int64_t{1} << 40), 0);
       return std::vector<std::string>{"update"};
     },
     0,
     [](HostileInputTest& t, const std::string&) {
       ASSERT_TRUE(util::IsFile(t.gameFolder() + "/a.bin"));
       struct stat info {};
       ASSERT_EQ(::stat((t.gameFolder() + "/a.bin").c_str(), &info), 0);
       // Fatal, so that the next line does not read a terabyte into memory when the file was left
       // in place.
       ASSERT_EQ(info.st_size, 14) << "the terabyte is still there";
       EXPECT_EQ(ReadText(t.gameFolder() + "/a.bin"), "release 2 of a");
     }},
    // No unchecked byte.
    {"FileEntryWithoutADigest",
     [](HostileInputTest& t) {
       // The size, 7 bytes, is right and the file is really served, so the missing digest is the
       // only reason to refuse the entry.
       t.AddToPublishedMap({{"evil.bin", {"", "0123456"}}});
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     1,
     [](HostileInputTest& t, const std::string& output) {
       ExpectFailedWith(output, "md5");
       EXPECT_FALSE(Exists(t.gameFolder() + "/evil.bin"));
     }},
    {"EmptyEntryWhoseDigestIsOfContent",
     [](HostileInputTest& t) {
       // A size of 0 beside the digest of nine bytes. An empty file needs no transfer, so this row
       // catches a path that creates it without comparing the digest.
       t.AddToPublishedMap({{"empty.bin", {util::Md5OfBytes("not empty"), ""}}});
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     1,
     [](HostileInputTest& t, const std::string& output) {
       ExpectFailedWith(output, "empty.bin");
       EXPECT_FALSE(Exists(t.gameFolder() + "/empty.bin"));
     }},
    // No hang on special files: each counts as not matching; the real file is repaired.
    {"SpecialFilesInTheGameFolder",
     [](HostileInputTest& t) {
       t.Install();
       const std::string game = t.gameFolder();
       util::DeleteFile(game + "/a.bin");
       // Opening a FIFO for reading blocks until a writer comes, and none does here. This one
       // stands at a name the map lists, so the run also has to put the real file in its place.
       EXPECT_EQ(::mkfifo((game + "/a.bin").c_str(), 0644), 0);
       EXPECT_EQ(::mkfifo((game + "/stray.fifo").c_str(), 0644), 0);
       // A link to an endless file: a check that followed it and read to the end would never
       // finish.
       EXPECT_EQ(::symlink("/dev/zero", (game + "/zero").c_str()), 0);
       MakeSocketFile(game + "/port.sock");
       return std::vector<std::string>{"verify"};
     },
     0, [](HostileInputTest& t, const std::string&) { ExpectRelease1In(t.gameFolder()); }},
    // No write through a link.
    {"LinkPlantedAtTheMapName",
     [](HostileInputTest& t) {
       t.Install();
       auto release2 = Release1();
       release2["a.bin"] = "release 2 of a";
       t.PublishGame(release2, "1_0_1");
       // The target does not exist, so an open that creates the file and follows links would make
       // outside.txt. The update has to succeed all the same, with the link replaced by a map of
       // its own.
       EXPECT_EQ(::symlink(t.Path("outside.txt").c_str(),
                           (t.gameFolder() + "/tmp_version_map.txt").c_str()),
                 0);
       return std::vector<std::string>{"update"};
     },
     0,
     [](HostileInputTest& t, const std::string&) {
       EXPECT_FALSE(Exists(t.Path("outside.txt"))) << "written through the planted link";
       EXPECT_EQ(ReadText(t.gameFolder() + "/a.bin"), "release 2 of a");
       EXPECT_EQ(core::ReadMapVersion(t.gameFolder() + "/version_map.txt", ""), "1_0_1");
     }},
    {"LinkPlantedInTheUpdateFolder",
     [](HostileInputTest& t) {
       util::CreateFolderTree(t.launcherFolder() + "/update");
       // The link stands where the download of a.bin is written, so here the transfer itself is
       // tested and not the writing of the map.
       EXPECT_EQ(
           ::symlink(t.Path("outside.txt").c_str(), (t.launcherFolder() + "/update/a.bin").c_str()),
           0);
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     0,
     [](HostileInputTest& t, const std::string&) {
       EXPECT_FALSE(Exists(t.Path("outside.txt"))) << "written through the planted link";
       ExpectRelease1In(t.gameFolder());
     }},
    {"LinkPlantedInThePredownloadFolder",
     [](HostileInputTest& t) {
       t.Install();
       auto release2 = Release1();
       release2["a.bin"] = "release 2 of a";
       t.PublishGame(release2, "1_0_1", "predownload");
       const std::string folder = t.launcherFolder() + "/update/predownload/1_0_1";
       util::CreateFolderTree(folder);
       // Pre-downloaded files are stored under the digest of their content, so the link is planted
       // at the digest of the new a.bin, the one file that differs from the installed release.
       EXPECT_EQ(::symlink(t.Path("outside.txt").c_str(),
                           (folder + "/" + util::Md5OfBytes("release 2 of a")).c_str()),
                 0);
       return std::vector<std::string>{"predownload"};
     },
     0,
     [](HostileInputTest& t, const std::string&) {
       EXPECT_FALSE(Exists(t.Path("outside.txt"))) << "written through the planted link";
       const std::string stored =
           t.launcherFolder() + "/update/predownload/1_0_1/" + util::Md5OfBytes("release 2 of a");
       // Checked before reading, because a link left in place would also have a name here but
       // would not be the stored file.
       ASSERT_TRUE(util::IsFile(stored));
       EXPECT_EQ(ReadText(stored), "release 2 of a");
     }},
    {"LinkPlantedAtAFolderName",
     [](HostileInputTest& t) {
       t.Install();
       util::DeleteFolderTree(t.gameFolder() + "/data");
       util::CreateFolderTree(t.Path("elsewhere"));
       // The link leads to a real folder this time, so a write below data/ would succeed and land
       // elsewhere.
       EXPECT_EQ(::symlink(t.Path("elsewhere").c_str(), (t.gameFolder() + "/data").c_str()), 0);
       auto release2 = Release1();
       // Other bytes of the same length: level0 has to change, or the update would have no reason
       // to write below the linked folder.
       release2["data/level0"] = PatternBytes(200000, 8);
       t.PublishGame(release2, "1_0_1");
       return std::vector<std::string>{"update"};
     },
     1,
     [](HostileInputTest& t, const std::string& output) {
       // Unlike a link at a file's name, a link at a folder's name is not replaced: the run fails
       // and names it.
       ExpectFailedWith(output, t.gameFolder() + "/data");
       EXPECT_FALSE(Exists(t.Path("elsewhere/level0"))) << "written through the planted link";
     }},
    {"LinkPlantedAtTheSaveFolder",
     [](HostileInputTest& t) {
       t.Install();
       util::CreateFolderTree(t.Path("elsewhere"));
       EXPECT_EQ(::symlink(t.Path("elsewhere").c_str(), (t.gameFolder() + "/save").c_str()), 0);
       WriteText(t.launcherFolder() + "/save/gid.txt", "player-42");
       // Set in the test's own environment for the run that follows; `check` removes it again.
       setenv("TALO_SECONDS", "1", 1);
       return std::vector<std::string>{"play"};
     },
     0,
     [](HostileInputTest& t, const std::string&) {
       // Comes before the expectations so the variable does not reach the tests that run later in
       // this process.
       unsetenv("TALO_SECONDS");
       EXPECT_FALSE(Exists(t.Path("elsewhere/gid.txt"))) << "written through the planted link";
       // The launcher's own copy must survive as well: the refused write may not cost the player's
       // id.
       EXPECT_EQ(ReadText(t.launcherFolder() + "/save/gid.txt"), "player-42");
     }},
    // Server text is data: cut, without control characters, never written through a link.
    {"GateAnswerWithTerminalEscapes",
     [](HostileInputTest& t) {
       t.publisher_->SetScenario(publisher::GateScenario::kControlText);
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     1,
     [](HostileInputTest&, const std::string& output) {
       ExpectFailedWith(output, "Invalid DlcAddr");
       EXPECT_FALSE(HasControlCharacters(output)) << output;
     }},
    {"HugeGateAnswer",
     [](HostileInputTest& t) {
       t.publisher_->SetScenario(publisher::GateScenario::kHugeBody);
       util::CreateFolderTree(t.launcherFolder() + "/exception");
       // The answer the launcher cannot use is saved under this name, so the link tests that write
       // too, in a run that fails anyway.
       EXPECT_EQ(::symlink(t.Path("outside.txt").c_str(),
                           (t.launcherFolder() + "/exception/response.txt").c_str()),
                 0);
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     1,
     [](HostileInputTest& t, const std::string& output) {
       ExpectFailedWith(output, "response.txt");
       // The answer may be quoted in the output only in part; 16,384 bytes is the limit for all
       // that was printed.
       EXPECT_LT(output.size(), 16u * 1024);
       EXPECT_FALSE(Exists(t.Path("outside.txt"))) << "written through the planted link";
       std::string saved;
       EXPECT_TRUE(util::ReadWholeFile(t.launcherFolder() + "/exception/response.txt", saved));
       // The saved copy must hold enough to be of use and still be cut: more than 128 bytes, at
       // most 65,536 + 3 = 65,539.
       EXPECT_GT(saved.size(), 128u);
       EXPECT_LE(saved.size(), 64u * 1024 + 3);
     }},
    {"MapWithTerminalEscapes",
     [](HostileInputTest& t) {
       // Not JSON from its first byte on. The escapes test what an error message quotes, and the
       // 300,000 characters after them test how much of it.
       WriteText(t.files() + "/game/version_map.txt",
                 "\x1b[2J\x1b]0;owned\x07\r\n" + std::string(300000, 'x'));
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     1,
     [](HostileInputTest&, const std::string& output) {
       ExpectFailedWith(output, "Load Failed");
       EXPECT_FALSE(HasControlCharacters(output));
       EXPECT_LT(output.size(), 16u * 1024);
     }},
    {"MapVersionWithTerminalEscapes",
     [](HostileInputTest& t) {
       // The version sits in the "md5" field of the "version" entry. The text starts like a good
       // version, so a check of its beginning alone would accept it, and the JSON writer escapes
       // the control characters, so the map still parses.
       t.EditPublishedMap(
           [](Json::Value& map) { map["version"]["md5"] = "1_0_1\x1b]0;owned\x07\x1b[2J"; });
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     1,
     [](HostileInputTest& t, const std::string& output) {
       ExpectFailedWith(output, "Load Failed");
       EXPECT_FALSE(HasControlCharacters(output));
       EXPECT_FALSE(Exists(t.gameFolder() + "/version_map.txt"));
     }},
    {"MapVersionTooLong",
     [](HostileInputTest& t) {
       // 6 + 59 = 65 characters, each of them harmless, so length is the only thing wrong with
       // this version.
       t.EditPublishedMap(
           [](Json::Value& map) { map["version"]["md5"] = "1_0_1-" + std::string(59, 'x'); });
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     1,
     [](HostileInputTest& t, const std::string& output) {
       ExpectFailedWith(output, "Load Failed");
       EXPECT_FALSE(Exists(t.gameFolder() + "/version_map.txt"));
     }},
    // Folder names that are not UTF-8 are refused before anything is stored.
    {"FolderNameThatIsNotUtf8",
     [](HostileInputTest& t) {
       // The bytes 0xFF and 0xFE never occur in valid UTF-8.
       return std::vector<std::string>{"install", t.Path("G\xff\xfe")};
     },
     2,
     [](HostileInputTest& t, const std::string& output) {
       EXPECT_NE(output.find("UTF-8"), std::string::npos);
       EXPECT_FALSE(Exists(t.Path("G\xff\xfe")));
       // The settings file must be missing too: a refused name that had been stored would come
       // back in the next run.
       EXPECT_FALSE(Exists(t.launcherFolder() + "/save/EnvConfig.json"));
     }},
    {"LauncherFolderNameThatIsNotUtf8",
     [](HostileInputTest& t) {
       // The default game folder is named after the launcher's.
       util::CreateFolderTree(t.Path("L\xff"));
       // RunCli has already put its own --launcher-folder first, so this row relies on the later
       // one taking effect. No game folder is given, which makes the launcher derive one from the
       // bad name.
       return std::vector<std::string>{"--launcher-folder", t.Path("L\xff"), "install"};
     },
     2,
     [](HostileInputTest& t, const std::string& output) {
       EXPECT_NE(output.find("UTF-8"), std::string::npos);
       EXPECT_FALSE(Exists(t.Path("L\xff/save/EnvConfig.json")));
     }},
    // A path that changes kind between releases applies.
    {"PathsThatChangeKind",
     [](HostileInputTest& t) {
       auto release1 = Release1();
       // Each direction once: was-file turns into a folder and was-folder into a file. Both old
       // entries have to go before the new ones fit, and the old map shows that they belong to the
       // release.
       release1["was-file"] = "a file in release 1";
       release1["was-folder/inner.bin"] = "inside a folder in release 1";
       // Replaces the release the test body published, under the same version, before anything is
       // installed.
       t.PublishGame(release1, "1_0_0");
       t.Install();
       auto release2 = Release1();
       release2["was-file/inner.bin"] = "inside a folder in release 2";
       release2["was-folder"] = "a file in release 2";
       t.PublishGame(release2, "1_0_1");
       return std::vector<std::string>{"update"};
     },
     0,
     [](HostileInputTest& t, const std::string&) {
       EXPECT_EQ(ReadText(t.gameFolder() + "/was-file/inner.bin"), "inside a folder in release 2");
       EXPECT_EQ(ReadText(t.gameFolder() + "/was-folder"), "a file in release 2");
       EXPECT_EQ(core::ReadMapVersion(t.gameFolder() + "/version_map.txt", ""), "1_0_1");
     }},
    {"FolderThatBecomesAFileKeepsThePlayersFiles",
     [](HostileInputTest& t) {
       auto release1 = Release1();
       release1["Data/a"] = "a file of release 1";
       t.PublishGame(release1, "1_0_0");
       t.Install();
       // Mods is in no map, so removing Data to make room for the new file would delete something
       // the release never owned. The update has to stop and name what is in the way.
       util::CreateFolderTree(t.gameFolder() + "/Data/Mods");
       WriteText(t.gameFolder() + "/Data/Mods/mine.txt", "the player's");
       auto release2 = Release1();
       release2["Data"] = "a file in release 2";
       t.PublishGame(release2, "1_0_1");
       return std::vector<std::string>{"update"};
     },
     1,
     [](HostileInputTest& t, const std::string& output) {
       ExpectFailedWith(output, t.gameFolder() + "/Data/Mods");
       EXPECT_EQ(ReadText(t.gameFolder() + "/Data/Mods/mine.txt"), "the player's");
     }},
    {"ChangeOfKindWithTheOldMapUnreadable",
     [](HostileInputTest& t) {
       // Without the old map nothing is known to be the release's: the file in the way stays,
       // and the error names it.
       auto release1 = Release1();
       release1["was-file"] = "a file in release 1";
       t.PublishGame(release1, "1_0_0");
       t.Install();
       // Not JSON, so the launcher cannot learn from it that was-file came with release 1.
       WriteText(t.gameFolder() + "/version_map.txt", "damaged");
       auto release2 = Release1();
       release2["was-file/inner.bin"] = "inside a folder in release 2";
       t.PublishGame(release2, "1_0_1");
       return std::vector<std::string>{"update"};
     },
     1,
     [](HostileInputTest& t, const std::string& output) {
       ExpectFailedWith(output, "in the way: " + t.gameFolder() + "/was-file");
       EXPECT_EQ(ReadText(t.gameFolder() + "/was-file"), "a file in release 1");
     }},
    {"MapWithADotPath",
     [](HostileInputTest& t) {
       // What waits in the update folder: a pre-download of another version.
       util::CreateFolderTree(t.launcherFolder() + "/update/predownload/1_0_9");
       // The path "." names the update folder itself when joined to it. Clearing or replacing that
       // path would take this file along, so its survival shows the entry was refused in time.
       WriteText(t.launcherFolder() + "/update/predownload/1_0_9/kept", "fetched earlier");
       t.EditPublishedMap([](Json::Value& map) {
         // Digest and size agree with each other, so only the key is wrong.
         map["."]["md5"] = util::Md5OfBytes("x");
         map["."]["size"] = 1;
       });
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     1,
     [](HostileInputTest& t, const std::string& output) {
       ExpectFailedWith(output, "Load Failed");
       EXPECT_EQ(ReadText(t.launcherFolder() + "/update/predownload/1_0_9/kept"),
                 "fetched earlier");
     }},
    // Stalls are seen and each retry is shown.
    {"RetriesAreShown",
     [](HostileInputTest& t) {
       // The first two requests fail and the third is answered. The printed number is that of the
       // attempt about to start, which is why the lines below say 2 of 3 and 3 of 3 and none says
       // 1.
       t.publisher_->SetFaults("game/data/level0", {.failFirst = 2});
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     0,
     [](HostileInputTest& t, const std::string& output) {
       EXPECT_NE(output.find("retrying 2 of 3: data/level0 (0,500)\n"), std::string::npos);
       EXPECT_NE(output.find("retrying 3 of 3: data/level0 (0,500)\n"), std::string::npos);
       ExpectRelease1In(t.gameFolder());
     }},
    // An unusable game folder is known before anything is fetched.
    {"GamePathThatIsAFile",
     [](HostileInputTest& t) {
       WriteText(t.Path("game-file"), "not a folder");
       return std::vector<std::string>{"install", t.Path("game-file")};
     },
     1,
     [](HostileInputTest& t, const std::string& output) {
       ExpectFailedWith(output, "The folder " + t.Path("game-file") +
                                    " cannot be written. Choose another folder or check its "
                                    "permissions.");
       // The game's map goes out once beside the launcher's; the game's own check never asks.
       EXPECT_LE(t.publisher_->Stats()["game/version_map.txt"].requests, 1);
       // Maps are not counted here, so the run may ask for them and still have fetched nothing of
       // the game.
       EXPECT_EQ(t.GameBytesServed(), 0);
     }},
    {"ReadOnlyGameFolder",
     [](HostileInputTest& t) {
       // Created here so that it exists before its mode is changed. Root ignores the mode, hence
       // the flag at the end of the row.
       util::CreateFolderTree(t.gameFolder());
       ::chmod(t.gameFolder().c_str(), 0555);
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     1,
     [](HostileInputTest& t, const std::string& output) {
       ::chmod(t.gameFolder().c_str(), 0755);
       // The mode is restored just above, before any expectation, so the folder can be cleaned up
       // whatever the outcome.
       ExpectFailedWith(output, "cannot be written");
       EXPECT_EQ(t.GameBytesServed(), 0);
     },
     true},
    {"UnusableFolderIsNotStored",
     [](HostileInputTest& t) {
       // Gives the launcher a good stored folder first. The failed install must not replace it,
       // which the second run in `check` reads back without asking a server.
       t.Install();
       WriteText(t.Path("game-file"), "not a folder");
       return std::vector<std::string>{"install", t.Path("game-file")};
     },
     1,
     [](HostileInputTest& t, const std::string&) {
       std::string status;
       EXPECT_EQ(t.RunCli({"--offline", "status"}, &status), 0);
       EXPECT_NE(status.find("Game folder:       " + t.gameFolder() + "\n"), std::string::npos);
       EXPECT_NE(status.find("Game installed:    yes"), std::string::npos);
       // The language in effect, and what decided it (here the build's channel).
       EXPECT_NE(status.find("\nLanguage:          zh_TW (fixed by the build's channel"),
                 std::string::npos)
           << status;
     }},
};

// Release 1 is published before `arrange`, so a row that needs another release publishes over it,
// and a row that installs first does so with this one.
TEST_P(HostileInputTest, RunEndsAsItsCaseSays) {
  const HostileCase& c = GetParam();
  if (c.needsNonRoot && ::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  PublishGame(Release1(), "1_0_0");
  const std::vector<std::string> arguments = c.arrange(*this);
  // An ASSERT inside PublishGame, Install or the map helpers ends only that helper. Without this
  // line the run would go on with half-made folders.
  if (HasFatalFailure()) return;
  std::string output;
  // A hang is a failure: no case needs more than a few seconds.
  EXPECT_EQ(RunCli(arguments, &output, 60s), c.exitCode);
  // Runs after a wrong exit code as well, since the comparison above is not fatal; rows rely on
  // this to restore the environment and file modes.
  c.check(*this, output);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInputTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// SIGINT and SIGTERM end every long command within a second, with resume records on disk: a
// second run finishes without fetching again what the first one had.
class InterruptTest;

// One interrupted command. `arrange` sets the scene, the signal is sent once `midway` holds,
// `heal` removes what slowed the run, and the same arguments are then run to the end.
struct InterruptCase {
  const char* name;
  // Also fixes the expected exit code, 128 plus the signal: 130 for SIGINT, 143 for SIGTERM.
  int signal;
  // Prepares the folders and the publisher; returns the arguments of both runs.
  std::function<std::vector<std::string>(InterruptTest&)> arrange;
  // Polled while the first run goes: true once it is where the case interrupts it.
  std::function<bool(InterruptTest&, const std::string& printed)> midway;
  // Ends the publisher's fault before the second run.
  std::function<void(InterruptTest&)> heal;
  const char* watched;  // the published file whose bytes both runs fetch at most once
  // The least that both runs together must fetch of `watched`. The verify rows give 0, because the
  // installed file does not have to come again.
  std::int64_t size;    // its size
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

// At the 2,000,000 bytes a second the rows set, the whole file would take six seconds. They
// interrupt past 4,000,000 bytes, with much of it still to come.
constexpr std::int64_t kBigSize = 12'000'000;
// A sparse file whose check takes seconds: it holds no disk space.
constexpr off_t kHugeSparse = off_t{4} << 30;

// Takes the release by value, so adding the big file leaves the static Release1() unchanged.
std::map<std::string, std::string> WithBigFile(std::map<std::string, std::string> release) {
  release["big.bin"] = PatternBytes(static_cast<std::size_t>(kBigSize), 11);
  return release;
}

class InterruptTest : public EndToEndTest, public ::testing::WithParamInterface<InterruptCase> {
 public:
  using EndToEndTest::GameBytesServed;
  using EndToEndTest::gameFolder;
  using EndToEndTest::publisher_;
  using EndToEndTest::PublishGame;
  using EndToEndTest::RunCli;
  void Install() { ASSERT_EQ(RunCli({"install", gameFolder()}), 0); }
  // Can be polled before the first request: the lookup then finds no bytes for the path.
  std::int64_t Served(const std::string& path) { return publisher_->Stats()[path].bytes; }
};

const InterruptCase kInterruptCases[] = {
    {"InstallWhileDownloading", SIGINT,
     [](InterruptTest& t) {
       t.PublishGame(WithBigFile(Release1()), "1_0_0");
       t.publisher_->SetFaults("game/big.bin", {.bytesPerSecond = 2'000'000});
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     [](InterruptTest& t, const std::string&) { return t.Served("game/big.bin") > 4'000'000; },
     [](InterruptTest& t) { t.publisher_->ClearFaults(); }, "game/big.bin", kBigSize},
    {"UpdateWhileDownloading", SIGTERM,
     [](InterruptTest& t) {
       t.PublishGame(Release1(), "1_0_0");
       t.Install();
       t.PublishGame(WithBigFile(Release1()), "1_0_1");
       // Takes the first installation out of the counters, so they hold only the interrupted run
       // and the one after it.
       t.publisher_->ResetStats();
       t.publisher_->SetFaults("game/big.bin", {.bytesPerSecond = 2'000'000});
       return std::vector<std::string>{"update"};
     },
     [](InterruptTest& t, const std::string&) { return t.Served("game/big.bin") > 4'000'000; },
     [](InterruptTest& t) { t.publisher_->ClearFaults(); }, "game/big.bin", kBigSize},
    {"PredownloadWhileDownloading", SIGTERM,
     [](InterruptTest& t) {
       t.PublishGame(Release1(), "1_0_0");
       t.Install();
       t.PublishGame(WithBigFile(Release1()), "1_0_1", "predownload");
       t.publisher_->ResetStats();
       t.publisher_->SetFaults("predownload/big.bin", {.bytesPerSecond = 2'000'000});
       return std::vector<std::string>{"predownload"};
     },
     [](InterruptTest& t, const std::string&) {
       return t.Served("predownload/big.bin") > 4'000'000;
     },
     [](InterruptTest& t) { t.publisher_->ClearFaults(); }, "predownload/big.bin", kBigSize},
    {"InstallWhileTheGateIsSilent", SIGINT,
     [](InterruptTest& t) {
       t.PublishGame(WithBigFile(Release1()), "1_0_0");
       // The run is held waiting for the gate's answer. `midway` therefore looks for the query
       // instead of served bytes, and `heal` has to restore the scenario rather than clear a
       // fault.
       t.publisher_->SetScenario(publisher::GateScenario::kNeverAnswer);
       return std::vector<std::string>{"install", t.gameFolder()};
     },
     [](InterruptTest& t, const std::string&) { return !t.publisher_->GateQueries().empty(); },
     [](InterruptTest& t) { t.publisher_->SetScenario(publisher::GateScenario::kNormal); },
     "game/big.bin", kBigSize},
    {"VerifyWhileHashing", SIGINT,
     [](InterruptTest& t) {
       t.PublishGame(Release1(), "1_0_0");
       t.Install();
       t.publisher_->ResetStats();
       // Large files of zeros that take no disk space but seconds to hash.
       util::CreateFolderTree(t.gameFolder() + "/junk");
       // 32 files of 64 MiB make 2 GiB to hash, so the signal arrives with files still waiting.
       // The row below puts the work into a single file, where the stop has to come in the middle
       // of it.
       for (int i = 0; i < 32; ++i)
         EXPECT_EQ(::truncate(WriteSparse(t.gameFolder() + "/junk/" + std::to_string(i)).c_str(),
                              64 << 20),
                   0);
       return std::vector<std::string>{"verify"};
     },
     [](InterruptTest&, const std::string& printed) {
       // The log shows this text once the check of the files is reached; verify serves no bytes
       // that could be watched instead.
       return printed.find("Checking the installed files") != std::string::npos;
     },
     [](InterruptTest&) {}, "game/data/level0", 0},
    {"VerifyWhileHashingALargeFile", SIGINT,
     [](InterruptTest& t) {
       t.PublishGame(Release1(), "1_0_0");
       t.Install();
       t.publisher_->ResetStats();
       // One file of zeros that takes seconds to hash by itself.
       EXPECT_EQ(::truncate(WriteSparse(t.gameFolder() + "/huge.bin").c_str(), kHugeSparse), 0);
       // `heal` deletes the huge file, which spares the second run the hashing of 4 GiB.
       return std::vector<std::string>{"verify"};
     },
     [](InterruptTest&, const std::string& printed) {
       return printed.find("Checking the installed files") != std::string::npos;
     },
     [](InterruptTest& t) { util::DeleteFile(t.gameFolder() + "/huge.bin"); }, "game/data/level0",
     0},
};

TEST_P(InterruptTest, EndsWithinASecondAndTheNextRunContinues) {
  const InterruptCase& c = GetParam();
  const std::vector<std::string> arguments = c.arrange(*this);
  if (HasFatalFailure()) return;
  // Builds the command line as RunCli does. RunCli itself waits for the process to end, while this
  // test has to signal it on the way.
  std::vector<std::string> all = {"--launcher-folder", launcherFolder()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const std::string log = root_ / "interrupted.log";
  double seconds = 0;
  int code = 0;
  {
    testing_support::ChildProcess cli(LAUNCHER_CLI_EXE, all, "", log);
    ASSERT_TRUE(testing_support::WaitFor([&] { return c.midway(*this, ReadText(log)); }, 60s))
        << ReadText(log);
    std::this_thread::sleep_for(300ms);  // well inside that step
    const auto signalled = std::chrono::steady_clock::now();
    cli.Signal(c.signal);
    // The wait is generous so that a slow stop is still measured and reported; the real limit is
    // the check of `seconds` below.
    code = cli.Wait(30s);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  }
  const std::string printed = ReadText(log);
  // The usual shell convention for a signal, here as an ordinary exit code of the program.
  EXPECT_EQ(code, 128 + c.signal) << printed;
  // A second, and room for a loaded machine.
  EXPECT_LT(seconds, 1.5) << printed;
  EXPECT_NE(printed.find("stopped; the next run continues"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Ready"), std::string::npos) << printed;
  // The publisher can still be counting bytes for a client that has gone. The first run's share is
  // read only after the count has stood still for half a second.
  ASSERT_TRUE(testing_support::WaitForSteady([&] { return Served(c.watched); }, 500ms, 10s));
  const std::int64_t firstRun = Served(c.watched);
  c.heal(*this);
  std::string output;
  EXPECT_EQ(RunCli(arguments, &output), 0);
  // The counters were not reset, so the first run's share is subtracted. Starting over after
  // 4,600,000 bytes would give 4,600,000 + 12,000,000 = 16,600,000, above the limit of 15,000,000
  // checked below; a resumed run stays under it.
  const std::int64_t secondRun = Served(c.watched) - firstRun;
  // What the first run had is not fetched again, but for the bytes since its last resume
  // record (one a second, at 2 MB/s) and those in flight.
  EXPECT_LE(firstRun + secondRun, c.size + 3'000'000) << "fetched again";
  // Fewer bytes than the file has would mean that the two runs never fetched all of it.
  EXPECT_GE(firstRun + secondRun, c.size);
  std::printf("%s: ended %.2f s after the signal; %lld bytes before, %lld after, of %lld\n", c.name,
              seconds, static_cast<long long>(firstRun), static_cast<long long>(secondRun),
              static_cast<long long>(c.size));
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptTest, ::testing::ValuesIn(kInterruptCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A check of a large file runs beside the worker: its ticks and the engine's pumps go on while
// it hashes (a liveness bound, far above a tick), and its progress rises within the file.
TEST_F(EndToEndTest, ALargeFileIsCheckedWhileTheWorkerGoesOn) {
  PublishGame(Release1(), "1_0_0");
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  // 4 GiB / 4 = 1 GiB, sparse and not part of the release, so it costs time to hash but no disk
  // space.
  ASSERT_EQ(::truncate(WriteSparse(gameFolder() + "/huge.bin").c_str(), kHugeSparse / 4), 0);
  // Makes the run print the line that is searched for below. It is removed right after the run,
  // ahead of the assertions that could end the test early.
  setenv("LAUNCHER_REPORT_LONGEST_WAIT", "1", 1);
  std::string output;
  const int code = RunCli({"verify"}, &output);
  unsetenv("LAUNCHER_REPORT_LONGEST_WAIT");
  EXPECT_EQ(code, 0) << output;
  const std::string label = "longest wait of the worker: ";
  const auto at = output.find(label);
  ASSERT_NE(at, std::string::npos) << output;
  // atoll stops at the first character that is no digit, so a unit after the number does no harm.
  const long long waited = std::atoll(output.c_str() + at + label.size());
  std::printf("longest wait of the worker while a %lld MiB file was checked: %lld ms\n",
              static_cast<long long>(kHugeSparse / 4 >> 20), waited);
  EXPECT_LT(waited, 1000) << output;
  // The 1 GiB file far outweighs release 1's content of about 200 KB, so the halfway mark can only
  // be reached inside that one file, not between files.
  EXPECT_NE(output.find(" 50%"), std::string::npos) << "the check's progress rises" << output;
}

// The publisher's slow faults, as the transfer tests use them: a path that never answers and
// one that drips a byte a second.
class PublisherFaultTest : public EndToEndTest {
 protected:
  // Sends a GET for `path` and returns what arrived within `wait`.
  std::string Fetch(const std::string& path, std::chrono::milliseconds wait) {
    // A plain socket instead of an HTTP client, so the test sees just the bytes that have arrived,
    // including an answer that is not complete.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(publisher_->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string received;
    // One deadline for the whole fetch. Each poll gets only the time that is left, so an answer
    // that drips a byte a second cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd ready{fd, POLLIN, 0};
      // 0 means the time ran out and a negative value an error; both end the loop with what has
      // arrived so far.
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // 0 means the publisher closed the connection. The request does not ask for that, so the
      // deadline is the other way out.
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return received;
  }

  // The body part of an answer.
  static std::string Body(const std::string& answer) {
    // In "HTTP/1.1 200 OK\r\n\r\nss" the blank line is found at 15, and the body "ss" starts at 15
    // + 4 = 19. An answer whose head is not complete has no body yet.
    const auto at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
  }
};

TEST_F(PublisherFaultTest, NeverAnswerAndDripHoldTheClient) {
  PublishGame({{"slow.bin", std::string(100, 's')}, {"silent.bin", "x"}}, "1_0_0");
  // Faults are keyed by the path below the files folder, while the request further down needs the
  // "files/" prefix as well.
  publisher_->SetFaults("game/silent.bin", {.neverAnswer = true});
  publisher_->SetFaults("game/slow.bin", {.drip = true});
  // Not even a status line may arrive, which is why the whole answer is compared and not just its
  // body.
  EXPECT_EQ(Fetch("files/game/silent.bin", 1500ms), "");
  const std::string dripped = Body(Fetch("files/game/slow.bin", 2500ms));
  // At a byte a second, 2.5 seconds bring two or three bytes. The upper bound of 4 leaves room for
  // timing, yet is far below the 100 bytes of the file.
  EXPECT_GE(dripped.size(), 2u);
  EXPECT_LE(dripped.size(), 4u);
}

}  // namespace
