// The state machine in one process: for each gate scenario and local state, the exact path of
// state changes a game pipeline takes and the state it ends in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "e2e/EndToEndFixture.h"
#include "e2e/InProcessLauncher.h"
#include "pipeline/PipelineCommon.h"
#include "support/ChildProcess.h"
#include "util/FileOps.h"

namespace {

using namespace std::chrono_literals;
using testing_support::EndToEndTest;
using testing_support::WaitFor;

enum class Local {
  kInstalledCurrent,  // release 1 installed and published: nothing to update
  kOneFileBehind,     // release 1 installed, release 2 changes one file
};

struct PathCase {
  const char* name;
  publisher::GateScenario scenario;
  Local local;
  // Compared as a whole, so a missing, extra or reordered change fails the case. Each path starts
  // at EnterGame because recording begins once the launcher is ready.
  std::vector<std::string> path;  // "from->to" by kind name
};

// A kind without a name here comes back as its number, so an unexpected state still shows up
// readable in the compared path.
std::string KindName(int kind) {
  switch (kind) {
    case core::kNoState:
      return "none";
    case core::kPrepare:
      return "Prepare";
    case core::kRequestRemote:
      return "RequestRemote";
    case core::kCheckVersion:
      return "CheckVersion";
    case core::kDownloadFiles:
      return "DownloadFiles";
    case core::kApplyUpdate:
      return "ApplyUpdate";
    case core::kEnterGame:
      return "EnterGame";
    case core::kException:
      return "Exception";
    default:
      return std::to_string(kind);
  }
}

// Records the state changes of the worker thread's pipeline.
class PathRecorder {
 public:
  explicit PathRecorder(testing_support::InProcessLauncher& launcher) : launcher_(launcher) {
    launcher_.OnWorker([this] {
      core::LauncherCore::Instance().Hooks().onStateChange = [this](int from, int to) {
        std::lock_guard lock(mutex_);
        path_.push_back(KindName(from) + "->" + KindName(to));
      };
    });
  }
  ~PathRecorder() {
    launcher_.OnWorker([] { core::LauncherCore::Instance().Hooks().onStateChange = nullptr; });
  }
  std::vector<std::string> Path() {
    std::lock_guard lock(mutex_);
    return path_;
  }
  // The last change entered the ready or the error state.
  bool Ended() {
    std::lock_guard lock(mutex_);
    return !path_.empty() &&
           (path_.back().ends_with("->EnterGame") || path_.back().ends_with("->Exception"));
  }

 private:
  testing_support::InProcessLauncher& launcher_;
  std::mutex mutex_;
  std::vector<std::string> path_;
};

class StatePathsTest : public EndToEndTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(StatePathsTest, GamePipelineTakesThePathOfItsCase) {
  const PathCase& c = GetParam();
  PublishLauncherMap();
  PublishGame({{"a.bin", "release 1"}, {"b.bin", "same in both"}}, "1_0_0");
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  if (c.local == Local::kOneFileBehind)
    PublishGame({{"a.bin", "release 2"}, {"b.bin", "same in both"}}, "1_0_1");
  WriteSettings(publisher_->ownBase());

  testing_support::InProcessLauncher launcher(launcherFolder());
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_TRUE(launcher.WaitReady());

  PathRecorder recorder(launcher);
  publisher_->SetScenario(c.scenario);
  core.StartGamePipeline(false);
  ASSERT_TRUE(WaitFor([&] { return recorder.Ended(); }, 30s));
  ASSERT_TRUE(launcher.WaitTicks(50));  // a further change would be a fault
  EXPECT_EQ(recorder.Path(), c.path);
}

using SkinReloadTest = EndToEndTest;

// The skin reload hands back to the worker thread later; a pipeline that started in between
// (here: from the reload itself) runs to its end and is not cut short by the hand-back.
TEST_F(SkinReloadTest, HandBackKeepsAPipelineStartedMeanwhile) {
  PublishLauncherMap();
  PublishGame({{"a.bin", "release 1"}}, "1_0_0");
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  WriteSettings(publisher_->ownBase());
  testing_support::InProcessLauncher launcher(launcherFolder());
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_TRUE(launcher.WaitReady());
  PathRecorder recorder(launcher);
  launcher.OnWorker([&core] {
    core.Hooks().reloadSkinPackage = [&core] { core.StartGamePipeline(false); };
    core.Asks().skinChange = 1;
    pipeline::StartSkinReload();
  });
  ASSERT_TRUE(WaitFor([&] { return recorder.Ended(); }, 30s));
  // The reload's task on the UI thread posts the hand-back before it ends: once the UI thread
  // has run what came before and the worker after that, the hand-back has been handled.
  launcher.Drain();
  launcher.OnWorker([] {});
  EXPECT_EQ(recorder.Path(),
            (std::vector<std::string>{"EnterGame->Prepare", "Prepare->RequestRemote",
                                      "RequestRemote->CheckVersion", "CheckVersion->EnterGame"}));
  launcher.OnWorker([&core] { core.Hooks().reloadSkinPackage = nullptr; });
}

class CheckProgressTest : public EndToEndTest {
 protected:
  // Installs release 1, lets `addFiles` put files into the game folder, removes the map and
  // runs a game pipeline, whose check then hashes every file: the percentages it reported.
  std::vector<std::int64_t> PercentsOfAFullCheck(const std::function<void()>& addFiles) {
    PublishLauncherMap();
    PublishGame({{"a.bin", "release 1"}}, "1_0_0");
    EXPECT_EQ(RunCli({"install", gameFolder()}), 0);
    addFiles();
    std::remove((gameFolder() + "/version_map.txt").c_str());
    WriteSettings(publisher_->ownBase());
    testing_support::InProcessLauncher launcher(launcherFolder());
    core::LauncherCore& core = core::LauncherCore::Instance();
    EXPECT_TRUE(launcher.WaitReady());
    launcher.Drain();
    launcher.window.Clear();  // the launcher's own check at start reports too
    PathRecorder recorder(launcher);
    core.StartGamePipeline(false);
    EXPECT_TRUE(WaitFor([&] { return recorder.Ended(); }, 60s));
    launcher.Drain();
    const std::vector<std::int64_t> percents = launcher.window.LParamsOf(core::WM_CHECK_PROGRESS);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()) &&
                std::adjacent_find(percents.begin(), percents.end()) == percents.end())
        << "each step once, rising";
    EXPECT_NE(std::find(percents.begin(), percents.end(), 90), percents.end())
        << "hashing ends at 90, the remote map and the comparison follow";
    return percents;
  }
};

// A check without a map hashes every file; the window sees the percentage rise while the
// helpers hash, not one jump at the end.
TEST_F(CheckProgressTest, HashingAFolderReportsARisingPercentage) {
  const std::vector<std::int64_t> percents = PercentsOfAFullCheck([&] {
    util::CreateFolderTree(gameFolder() + "/data");
    for (int i = 0; i < 400; ++i)
      testing_support::WriteText(gameFolder() + "/data/f" + std::to_string(i) + ".bin",
                                 testing_support::PatternBytes(256 * 1024, i));
  });
  ASSERT_FALSE(percents.empty());
  EXPECT_LT(percents.front(), 45) << "progress is reported while hashing runs";
  EXPECT_GE(percents.size(), 5u);
}

// One file of a few hundred MiB beside two small ones: the percentage rises while that one
// file is read, by the bytes hashed, not only as files finish.
TEST_F(CheckProgressTest, HashingOneLargeFileReportsARisingPercentage) {
  const std::vector<std::int64_t> percents = PercentsOfAFullCheck([&] {
    // Real bytes, written out: the digest reads every one of them (no holes).
    const std::string block = testing_support::PatternBytes(1 << 20, 7);
    std::FILE* file = std::fopen((gameFolder() + "/large.bin").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 320; ++i)
      ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), file), block.size());
    ASSERT_EQ(std::fclose(file), 0);
  });
  const auto within = std::count_if(percents.begin(), percents.end(), [](std::int64_t percent) {
    return percent > 0 && percent < 90;
  });
  EXPECT_GE(within, 5) << "percentages reported while the large file was hashed: "
                       << ::testing::PrintToString(percents);
}

const std::vector<std::string> kNothingToDo{"EnterGame->Prepare", "Prepare->RequestRemote",
                                            "RequestRemote->CheckVersion",
                                            "CheckVersion->EnterGame"};
// The check finds a difference, so the path goes through download and apply before it returns to
// the ready state.
const std::vector<std::string> kOneFile{
    "EnterGame->Prepare",          "Prepare->RequestRemote",     "RequestRemote->CheckVersion",
    "CheckVersion->DownloadFiles", "DownloadFiles->ApplyUpdate", "ApplyUpdate->EnterGame"};
// With an unusable gate answer the pipeline stops in Prepare: RequestRemote is not entered and the
// installed files are not checked.
const std::vector<std::string> kGateFails{"EnterGame->Prepare", "Prepare->Exception"};

INSTANTIATE_TEST_SUITE_P(
    Scenarios, StatePathsTest,
    ::testing::Values(
        PathCase{"normal_current", publisher::GateScenario::kNormal, Local::kInstalledCurrent,
                 kNothingToDo},
        PathCase{"normal_one_file", publisher::GateScenario::kNormal, Local::kOneFileBehind,
                 kOneFile},
        PathCase{"cdn_current",
                 publisher::GateScenario::kCdn,
                 Local::kInstalledCurrent,
                 {"EnterGame->Prepare", "Prepare->CheckVersion", "CheckVersion->EnterGame"}},
        PathCase{"cdn_one_file",
                 publisher::GateScenario::kCdn,
                 Local::kOneFileBehind,
                 {"EnterGame->Prepare", "Prepare->CheckVersion", "CheckVersion->DownloadFiles",
                  "DownloadFiles->ApplyUpdate", "ApplyUpdate->EnterGame"}},
        PathCase{"force_launcher", publisher::GateScenario::kForceLauncher,
                 Local::kInstalledCurrent, kNothingToDo},
        PathCase{"garbage", publisher::GateScenario::kGarbage, Local::kInstalledCurrent,
                 kGateFails},
        PathCase{"error", publisher::GateScenario::kServerError, Local::kInstalledCurrent,
                 kGateFails},
        PathCase{"no_dlcaddr", publisher::GateScenario::kNoDlcAddr, Local::kInstalledCurrent,
                 kGateFails}),
    [](const ::testing::TestParamInfo<PathCase>& test) { return std::string(test.param.name); });

}  // namespace
