// A launcher killed in the middle of applying an update, and the run after it: what the killed
// run fetched and had already moved into the game folder is not fetched again, and the game
// ends up as the new release says.
#include <signal.h>

#include <cstdlib>
#include <optional>

#include "core/VersionMap.h"
#include "e2e/EndToEndFixture.h"
#include "support/ChildProcess.h"
#include "util/FileOps.h"
#include "util/Md5.h"
#include "util/PathText.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::EndToEndTest;
using testing_support::PatternBytes;
using testing_support::ReadText;

// Sets an environment variable for the children started in the scope, and puts the old
// value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

constexpr int kAtTheMap = -1;

struct ApplyCrashCase {
  std::string name;
  int files;             // the changed files of the update, "f00", "f01", ...
  std::size_t fileSize;  // each of them, in both releases: the size alone tells nothing
  int killBefore;        // the file whose move into the game folder is the kill point, or
                         // kAtTheMap: the copy of the new map over the installed one
  int damaged = -1;      // a file moved in before the kill, then changed in place (same size)
};

void PrintTo(const ApplyCrashCase& c, std::ostream* os) { *os << c.name; }

std::string FileKey(int index) {
  return std::string("f") + static_cast<char>('0' + index / 10) +
         static_cast<char>('0' + index % 10);
}

class ApplyCrashTest : public EndToEndTest, public ::testing::WithParamInterface<ApplyCrashCase> {
 protected:
  // Release 1 installed, release 2 published: every "fNN" changed, a file in a new folder
  // (it moves in as a whole folder, before the files), one file the same.
  void SetUpReleases(const ApplyCrashCase& c) {
    std::map<std::string, std::string> release1{{"same.bin", PatternBytes(5000, 1)}};
    release2 = release1;
    for (int i = 0; i < c.files; ++i) {
      release1[FileKey(i)] = PatternBytes(c.fileSize, 100 + static_cast<unsigned>(i));
      release2[FileKey(i)] = PatternBytes(c.fileSize, 200 + static_cast<unsigned>(i));
    }
    release2["added/new.bin"] = PatternBytes(c.fileSize / 2 + 1, 7);
    PublishGame(release1, "1_0_0");
    ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
    PublishGame(release2, "1_0_1");
    updateBytes = 0;
    for (const auto& [key, bytes] : release2)
      if (release1.count(key) == 0 || release1[key] != bytes)
        updateBytes += static_cast<std::int64_t>(bytes.size());
    publisher_->ResetStats();
  }

  // Runs "update" with the kill point armed; the exit code.
  int RunKilledUpdate(const std::string& killTarget) {
    ScopedVariable preload("LD_PRELOAD", KILL_BEFORE_RENAME_LIB);
    ScopedVariable target("KILL_BEFORE_RENAME_TO", killTarget);
    // The sanitizer runtime insists on coming first among the libraries; the preloaded one
    // holds none of its checks.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ScopedVariable asanOptions(
        "ASAN_OPTIONS",
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0");
    ChildProcess cli(LAUNCHER_CLI_EXE, {"--launcher-folder", launcherFolder(), "update"}, "",
                     root_ / "killed.log");
    return cli.Wait(120s);
  }

  std::map<std::string, std::string> release2;
  std::int64_t updateBytes = 0;
};

TEST_P(ApplyCrashTest, TheNextRunFetchesNothingTheKilledOneHadFetched) {
  const ApplyCrashCase& c = GetParam();
  SetUpReleases(c);
  if (HasFatalFailure()) return;
  const std::string killTarget = util::JoinPath(
      gameFolder(), c.killBefore == kAtTheMap ? "version_map.txt" : FileKey(c.killBefore));
  ASSERT_EQ(RunKilledUpdate(killTarget), 128 + SIGKILL) << ReadText(root_ / "killed.log");
  const std::int64_t killedRun = GameBytesServed();
  // The kill came after every file had arrived, and before the installed map was replaced.
  EXPECT_EQ(killedRun, updateBytes);
  EXPECT_EQ(core::ReadMapVersion(gameFolder() + "/version_map.txt", ""), "1_0_0");
  // Only a file of the new size and MD5 counts as in place: a damaged one is fetched again.
  std::int64_t expectedTwice = 0;
  if (c.damaged >= 0) {
    const std::string path = gameFolder() + "/" + FileKey(c.damaged);
    ASSERT_EQ(util::Md5OfFile(path).md5, util::Md5OfBytes(release2[FileKey(c.damaged)]));
    testing_support::WriteText(path, PatternBytes(c.fileSize, 9));
    expectedTwice = static_cast<std::int64_t>(c.fileSize);
  }

  ASSERT_EQ(RunCli({"update"}), 0);
  const std::int64_t twice = GameBytesServed() - updateBytes;
  EXPECT_EQ(twice, expectedTwice) << "fetched twice";
  for (const auto& [key, bytes] : release2)
    EXPECT_EQ(util::Md5OfFile(gameFolder() + "/" + key).md5, util::Md5OfBytes(bytes)) << key;
  EXPECT_EQ(core::ReadMapVersion(gameFolder() + "/version_map.txt", ""), "1_0_1");
  EXPECT_FALSE(util::IsFile(gameFolder() + "/tmp_version_map.txt"));
  std::printf("%s: update %lld bytes, killed run %lld, fetched twice %lld\n", c.name.c_str(),
              static_cast<long long>(updateBytes), static_cast<long long>(killedRun),
              static_cast<long long>(twice));
}

const ApplyCrashCase kCases[] = {
    {"BeforeTheFirstFile", 6, 300000, 0},
    {"MidwayThroughTheFiles", 6, 300000, 3},
    {"BeforeTheLastFile", 6, 300000, 5},
    {"AtTheCopyOfTheMap", 6, 300000, kAtTheMap},
    {"MidwayWithAMovedFileDamaged", 6, 300000, 3, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, ApplyCrashTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return test.param.name; });

// A measurement, run by hand with APPLY_CRASH_MEASURE=1 in the environment (and
// --gtest_filter='TwentyKills/*'): 20 kills spread over the apply of an update of about 92 MB,
// 19 files and the map, each followed by a run that finishes it.
std::vector<ApplyCrashCase> TwentyKills() {
  std::vector<ApplyCrashCase> cases;
  if (!std::getenv("APPLY_CRASH_MEASURE")) return cases;
  for (int i = 0; i < 19; ++i) cases.push_back({"Before" + FileKey(i), 19, 4'700'000, i});
  cases.push_back({"AtTheMap", 19, 4'700'000, kAtTheMap});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(TwentyKills, ApplyCrashTest, ::testing::ValuesIn(TwentyKills()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
