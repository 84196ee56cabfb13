// Pre-download of the next game version: offered by the ready state's periodic check,
// fetched into the version's folder, stopped by a pipeline run and resumed, and taken by the
// later game update. The launcher runs in process on a test clock; a fake game listens on
// the message port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "e2e/EndToEndFixture.h"
#include "e2e/InProcessLauncher.h"
#include "loop/ThreadRegistry.h"
#include "pipeline/EnterGameState.h"
#include "pipeline/States.h"
#include "support/ChildProcess.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::EndToEndTest;
using testing_support::FakeGame;
using testing_support::InProcessLauncher;
using testing_support::PatternBytes;
using testing_support::ReadText;
using testing_support::WaitFor;
using testing_support::WaitForSteady;
using testing_support::WriteText;

// Moving the launcher's test clock forward by these 31 minutes (1,860,000 ms) is what sets off the
// ready state's periodic check, so no test waits for it in real time.
constexpr std::int64_t kGameCheckPeriodMs = 31 * 60000;

class PredownloadEndToEndTest : public EndToEndTest {
 protected:
  // Release 2 installed; release 3 offered for pre-download: one file changed, one new.
  void SetUpReleases(std::size_t bigSize = 300000) {
    release2 = {{"same.bin", PatternBytes(100000, 1)}, {"changed.bin", PatternBytes(200000, 2)}};
    PublishGame(release2, "1_0_2");
    ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
    release3 = release2;
    release3["changed.bin"] = PatternBytes(bigSize, 3);
    release3["new.bin"] = PatternBytes(50000, 4);
    PublishGame(release3, "1_0_3", "predownload");
    publisher_->ResetStats();
  }
  // Requests the pre-download; true once the server sent more than `bytes` of the changed file.
  bool StartPredownloadPast(std::int64_t bytes) {
    core::LauncherCore& core = core::LauncherCore::Instance();
    core.Asks().predownloadRequested = true;
    core.StartPreDownload();
    return WaitFor([&] { return publisher_->Stats()["predownload/changed.bin"].bytes > bytes; },
                   60s);
  }
  std::string VersionFolder() { return launcherFolder() + "/update/predownload/1_0_3"; }
  std::string Stored(const std::string& key) {
    return VersionFolder() + "/" + util::Md5OfBytes(release3.at(key));
  }
  std::int64_t Differing() {
    return static_cast<std::int64_t>(release3["changed.bin"].size() + release3["new.bin"].size());
  }
  std::map<std::string, std::string> release2;
  std::map<std::string, std::string> release3;
};

TEST_F(PredownloadEndToEndTest, OfferedThenFetchedIntoTheVersionFolder) {
  SetUpReleases();
  InProcessLauncher launcher(launcherFolder());
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_TRUE(launcher.WaitReady());
  FakeGame game;
  ASSERT_TRUE(game.connected());

  launcher.clock.Advance(kGameCheckPeriodMs);
  ASSERT_TRUE(WaitFor([&] { return launcher.window.Saw(core::WM_PREDLC_PAGE, 1); }, 30s))
      << "the periodic check offers the pre-download";
  EXPECT_EQ(core.Snapshot().predownloadTarget.Get(), "1_0_3");
  EXPECT_EQ(core.Snapshot().predownloadSize.load(), Differing());
  EXPECT_EQ(GameBytesServed("predownload"), 0);
  game.Send(core::WM_GAME_ASK_PREDLC);
  EXPECT_TRUE(game.WaitFor(core::WM_PREDLC_STATUS, 1, 5s)) << "offered";

  core.Asks().predownloadRequested = true;
  core.StartPreDownload();
  ASSERT_TRUE(WaitFor([&] { return launcher.window.Saw(core::WM_PREDLC_PAGE, 3); }, 30s));
  EXPECT_TRUE(game.WaitFor(core::WM_PREDLC_STATUS, 4, 5s));
  EXPECT_EQ(GameBytesServed("predownload"), Differing()) << "exactly the files that differ";
  EXPECT_EQ(ReadText(Stored("changed.bin")), release3["changed.bin"]);
  EXPECT_EQ(ReadText(Stored("new.bin")), release3["new.bin"]);
  EXPECT_FALSE(util::IsFile(Stored("same.bin")));
  EXPECT_TRUE(util::IsFile(VersionFolder() + "/predownload_version_map.txt"));
  EXPECT_FALSE(util::IsFile(VersionFolder() + "/tmp_predownload_version_map.txt"));
  std::vector<std::string> folders;
  launcher.OnWorker([&] { folders = core.Worker().predownloadFolders; });
  EXPECT_EQ(folders, (std::vector<std::string>{"1_0_3"}));
  EXPECT_EQ(core.CheckPredownloadComplete(), 0);
  game.Send(core::WM_GAME_ASK_PREDLC);
  EXPECT_TRUE(game.WaitFor(core::WM_PREDLC_STATUS, 4, 5s)) << "finished";

  // The stand-in game asks the same over the port and records the answers.
  setenv("TALO_SECONDS", "1", 1);
  testing_support::ChildProcess standIn(STAND_IN_GAME_EXE, {}, gameFolder());
  EXPECT_EQ(standIn.Wait(20s), 0);
  unsetenv("TALO_SECONDS");
  const std::string record = ReadText(gameFolder() + "/talo_record.txt");
  EXPECT_NE(record.find("message=2527 0 4\n"), std::string::npos) << record;
  EXPECT_NE(record.find("message=2529 0 0\n"), std::string::npos) << record;
  EXPECT_NE(record.find("message=2531 0 0\n"), std::string::npos) << record;
}

// The ready state's periodic check asks the gate while a pre-download runs. A gate that never
// answers holds neither the pre-download's bytes nor its progress: they keep the pace they had
// while the gate answered. Closing the launcher meanwhile is quick.
TEST_F(PredownloadEndToEndTest, ASilentGateHoldsNeitherThePredownloadNorTheClose) {
  constexpr std::int64_t kPace = 2000000;  // bytes per second
  SetUpReleases(30000000);
  publisher_->SetFaults("predownload/changed.bin", {.bytesPerSecond = kPace});
  std::optional<InProcessLauncher> launcher(std::in_place, launcherFolder());
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_TRUE(launcher->WaitReady());
  ASSERT_TRUE(StartPredownloadPast(1000000));
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  // Starts a periodic check, waits until the gate was asked, then times the next 4 MB of the
  // pre-download and counts its progress messages.
  struct Leg {
    double seconds = 0;
    std::size_t progress = 0;
    std::int64_t longestGapMs = 0;
  };
  auto leg = [&](publisher::GateScenario scenario) {
    Leg result;
    publisher_->SetScenario(scenario);
    const std::size_t asked = publisher_->GateQueries().size();
    launcher->OnWorker([&] { downloader.ResetPumpGap(); });
    launcher->clock.Advance(kGameCheckPeriodMs);
    EXPECT_TRUE(WaitFor([&] { return publisher_->GateQueries().size() > asked; }, 10s));
    const std::int64_t from = publisher_->Stats()["predownload/changed.bin"].bytes;
    const std::size_t messages = launcher->window.LParamsOf(core::WM_DOWNLOAD_PROGRESS).size();
    const auto started = std::chrono::steady_clock::now();
    // The test clock moves along, so the engine's once-a-second progress can come.
    EXPECT_TRUE(WaitFor(
        [&] {
          launcher->clock.Advance(100);
          return publisher_->Stats()["predownload/changed.bin"].bytes > from + 2 * kPace;
        },
        20s))
        << "the pre-download stopped";
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.progress = launcher->window.LParamsOf(core::WM_DOWNLOAD_PROGRESS).size() - messages;
    launcher->OnWorker([&] { result.longestGapMs = downloader.LongestPumpGap().count(); });
    return result;
  };
  const Leg answering = leg(publisher::GateScenario::kNormal);
  const Leg silent = leg(publisher::GateScenario::kNeverAnswer);
  std::printf(
      "4 MB of the pre-download: %.2f s (%zu progress messages, longest wait %lld ms) "
      "with the gate answering, %.2f s (%zu, %lld ms) with it silent\n",
      answering.seconds, answering.progress, static_cast<long long>(answering.longestGapMs),
      silent.seconds, silent.progress, static_cast<long long>(silent.longestGapMs));
  EXPECT_GE(silent.progress, 1u) << "progress keeps coming";
  EXPECT_LT(silent.seconds, 2 * answering.seconds + 1) << "the speed holds";
  EXPECT_NE(core.Snapshot().predownloadStage.load(), core::PreDownloadStage::kFailed);

  const auto closing = std::chrono::steady_clock::now();
  launcher.reset();
  const double closeSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
  std::printf("closed in %.2f s while the gate was silent\n", closeSeconds);
  EXPECT_LT(closeSeconds, 1.0);
}

// A tracker that takes the connection and never answers holds the worker for none of the
// ready state's posts of usage events: the pre-download's pumps go on meanwhile.
TEST_F(PredownloadEndToEndTest, ASilentTrackerHoldsNoPump) {
  constexpr std::int64_t kPace = 2000000;  // bytes per second
  SetUpReleases(30000000);
  // A listening socket nobody accepts from: connections complete and nothing comes back.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(silent, 16), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string settingsPath = launcherFolder() + "/save/setting.json";
  std::string settings = ReadText(settingsPath);
  const std::string key = "\"TrackURL\" : \"";
  const auto at = settings.find(key);
  ASSERT_NE(at, std::string::npos) << settings;
  const auto end = settings.find('"', at + key.size());
  settings.replace(at + key.size(), end - at - key.size(),
                   "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/track");
  WriteText(settingsPath, settings);
  publisher_->SetFaults("predownload/changed.bin", {.bytesPerSecond = kPace});
  {
    InProcessLauncher launcher(launcherFolder());
    ASSERT_TRUE(launcher.WaitReady());
    ASSERT_TRUE(StartPredownloadPast(1000000));
    transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
    launcher.OnWorker([&] {
      downloader.ResetPumpGap();
      downloader.Pump();  // the gaps are counted from here
      for (int i = 0; i < 3; ++i) core::QueuedReports().Push("{\"n\":" + std::to_string(i) + "}");
    });
    const std::int64_t from = publisher_->Stats()["predownload/changed.bin"].bytes;
    EXPECT_TRUE(WaitFor(
        [&] { return publisher_->Stats()["predownload/changed.bin"].bytes > from + 2 * kPace; },
        20s));
    std::int64_t longestGapMs = 0;
    launcher.OnWorker([&] { longestGapMs = downloader.LongestPumpGap().count(); });
    std::printf("longest wait of the worker with a silent tracker: %lld ms\n",
                static_cast<long long>(longestGapMs));
    EXPECT_LT(longestGapMs, 1000) << "a liveness bound, far above a tick";
  }
  ::close(silent);
}

TEST_F(PredownloadEndToEndTest, PipelineRunStopsItAndTheNextCheckResumesIt) {
  const std::int64_t big = 2 * transfer::kSegmentSize + 500000;
  SetUpReleases(static_cast<std::size_t>(big));
  publisher_->SetFaults("predownload/changed.bin", {.bytesPerSecond = 2000000});
  InProcessLauncher launcher(launcherFolder());
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_TRUE(launcher.WaitReady());
  FakeGame game;
  ASSERT_TRUE(StartPredownloadPast(big / 4));

  // The player starts an update check: the pipeline stops the pre-download first.
  core.StartGamePipeline(false);
  EXPECT_TRUE(game.WaitFor(core::WM_PREDLC_STATUS, 2, 10s));
  ASSERT_TRUE(WaitFor([&] { return core.Snapshot().currentKind.load() == core::kEnterGame; }, 30s));
  EXPECT_TRUE(core.Asks().predownloadRequested.load())
      << "not paused by the user: it resumes later";
  ASSERT_TRUE(WaitForSteady([&] { return publisher_->Stats()["predownload/changed.bin"].bytes; },
                            200ms, 10s));
  const std::int64_t firstRun = publisher_->Stats()["predownload/changed.bin"].bytes;
  EXPECT_LT(firstRun, big);
  EXPECT_TRUE(util::IsFile(transfer::ResumePath(Stored("changed.bin"))))
      << "partial file keeps its record";

  publisher_->ClearFaults();
  launcher.clock.Advance(kGameCheckPeriodMs);
  ASSERT_TRUE(WaitFor([&] { return launcher.window.Saw(core::WM_PREDLC_PAGE, 3); }, 60s));
  const std::int64_t secondRun = publisher_->Stats()["predownload/changed.bin"].bytes - firstRun;
  EXPECT_EQ(ReadText(Stored("changed.bin")), release3["changed.bin"]);
  EXPECT_LT(secondRun, big - firstRun / 2) << "the resumed download fetches the missing part";
  std::printf("pre-download stopped after %lld bytes, resumed with %lld bytes, file %lld\n",
              static_cast<long long>(firstRun), static_cast<long long>(secondRun),
              static_cast<long long>(big));
}

TEST_F(PredownloadEndToEndTest, APausedPredownloadStaysPausedAfterAPipelineRun) {
  SetUpReleases(8000000);
  publisher_->SetFaults("predownload/changed.bin", {.bytesPerSecond = 1000000});
  InProcessLauncher launcher(launcherFolder());
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_TRUE(launcher.WaitReady());
  FakeGame game;
  ASSERT_TRUE(StartPredownloadPast(1000000));
  // The player pauses it, as the page's button does; the game hears status 2.
  kit::PostTask(kit::kWorkerThread, [] { transfer::HttpDownloader::Instance().TogglePause(); });
  EXPECT_TRUE(game.WaitFor(core::WM_PREDLC_STATUS, 2, 10s));
  ASSERT_TRUE(WaitFor([&] { return core.Asks().predownloadUserPaused.load(); }, 10s));

  // The game's run asks the gate (its map may have gone out beside the launcher's before).
  const std::size_t gateQueries = publisher_->GateQueries().size();
  core.StartGamePipeline(false);
  ASSERT_TRUE(WaitFor(
      [&] {
        return publisher_->GateQueries().size() > gateQueries &&
               core.Snapshot().currentKind.load() == core::kEnterGame;
      },
      30s));
  EXPECT_FALSE(core.Asks().predownloadRequested.load());
  // The server notices the cancelled stream.
  ASSERT_TRUE(WaitForSteady([&] { return publisher_->Stats()["predownload/changed.bin"].bytes; },
                            200ms, 10s));
  const std::int64_t before = publisher_->Stats()["predownload/changed.bin"].bytes;
  launcher.clock.Advance(kGameCheckPeriodMs);
  ASSERT_TRUE(
      WaitFor([&] { return publisher_->Stats()["game/version_map.txt"].requests >= 2; }, 30s));
  // The map's answer comes from a later pump: the check has ended once the ready state waits
  // for nothing more.
  EXPECT_TRUE(WaitFor(
      [&] {
        bool ended = false;
        launcher.OnWorker([&] {
          auto* ready = dynamic_cast<pipeline::EnterGameState*>(core.Worker().currentState.get());
          ended = ready && ready->offer.waiting() == pipeline::OfferQuery::Step::kNone;
        });
        return ended;
      },
      10s));
  EXPECT_EQ(publisher_->Stats()["predownload/changed.bin"].bytes, before) << "it stays paused";
  EXPECT_EQ(core.Snapshot().predownloadStage.load(), core::PreDownloadStage::kIdle);
}

TEST_F(PredownloadEndToEndTest, TheLaterUpdateTakesThePredownloadedFiles) {
  SetUpReleases();
  ASSERT_EQ(RunCli({"predownload"}), 0);
  EXPECT_EQ(GameBytesServed("predownload"), Differing());
  PublishGame(release3, "1_0_3");  // the pre-downloaded version becomes the game update
  publisher_->ResetStats();
  ASSERT_EQ(RunCli({"update"}), 0);
  EXPECT_EQ(GameBytesServed(), 0) << "every changed file came from the pre-download";
  for (const auto& [key, bytes] : release3) EXPECT_EQ(ReadText(gameFolder() + "/" + key), bytes);
  // The update uses up the stored copy, so the version folder does not keep a second copy of an
  // installed file.
  EXPECT_FALSE(util::IsFile(Stored("changed.bin")));
}

TEST_F(PredownloadEndToEndTest, AnInterruptedPredownloadIsContinuedByTheUpdate) {
  const std::int64_t big = transfer::kSegmentSize + 3000000;
  SetUpReleases(static_cast<std::size_t>(big));
  publisher_->SetFaults("predownload/changed.bin", {.bytesPerSecond = 3000000});
  {
    testing_support::ChildProcess cli(LAUNCHER_CLI_EXE,
                                      {"--launcher-folder", launcherFolder(), "predownload"}, "",
                                      root_ / "predownload.log");
    ASSERT_TRUE(WaitFor(
        [&] { return publisher_->Stats()["predownload/changed.bin"].bytes > big / 3; }, 60s));
    // SIGKILL gives the process no chance to tidy up, so the update has to work from what was
    // already on disk.
    cli.Signal(SIGKILL);
    cli.Wait(10s);
  }
  // Bytes counted late can only make this figure too small, which loosens the bound checked below,
  // so no wait for a steady count is needed.
  const std::int64_t predownloaded = publisher_->Stats()["predownload/changed.bin"].bytes;
  ASSERT_TRUE(util::IsFile(VersionFolder() + "/tmp_predownload_version_map.txt"));
  PublishGame(release3, "1_0_3");
  publisher_->ResetStats();
  std::string output;
  ASSERT_EQ(RunCli({"update"}, &output), 0);
  const std::string notice = "The pre-download of this version was interrupted";
  EXPECT_NE(output.find(notice), std::string::npos) << output;
  // The first and the last occurrence are at the same position only when the text appears once.
  EXPECT_EQ(output.find(notice), output.rfind(notice)) << "shown once";
  EXPECT_EQ(ReadText(gameFolder() + "/changed.bin"), release3["changed.bin"]);
  // The partial file went on from its record; the complete one was taken as it was.
  EXPECT_LT(publisher_->Stats()["game/changed.bin"].bytes, big - predownloaded / 2);
  // new.bin is taken when the pre-download finished it, else fetched: never applied unchecked.
  EXPECT_EQ(util::Md5OfFile(gameFolder() + "/new.bin").md5, util::Md5OfBytes(release3["new.bin"]));
  // Either 0 bytes, when the pre-download had finished the file, or up to its full 50000.
  EXPECT_LE(publisher_->Stats()["game/new.bin"].bytes,
            static_cast<std::int64_t>(release3["new.bin"].size()));
  std::printf("pre-download killed after %lld bytes; the update fetched %lld more of %lld\n",
              static_cast<long long>(predownloaded),
              static_cast<long long>(publisher_->Stats()["game/changed.bin"].bytes),
              static_cast<long long>(big));
}

TEST_F(PredownloadEndToEndTest, VersionsThatDoNotApplyAreReported) {
  SetUpReleases();
  InProcessLauncher launcher(launcherFolder());
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_TRUE(launcher.WaitReady());
  struct Case {
    const char* offered;
    const char* pending;  // the game update the server announced
    const char* message;
  } cases[] = {
      {"1_0_3", "1_0_4", "The pre-download is older than the pending game update."},   // -7
      {"1_0_1", "1_0_2", "The pre-download is not newer than the installed game."},    // -6
      {"1_0_5", "1_0_4", "Install the pending game update before the pre-download."},  // -5
      // A version that parses but cannot name a folder.
      {"1_0_9/../../x", "1_0_2", "PreDlc check failed:-2"},
  };
  for (const auto& c : cases) {
    PublishGame(release3, "1_0_3", "predownload");
    WriteText(files() + "/predownload/version_map.txt",
              std::string(R"({"version": {"md5": ")") + c.offered +
                  R"("}, "new.bin": {"md5": "0123456789abcdef0123456789abcdef", "size": 1}})");
    launcher.window.Clear();
    core.Publish().targetGameVersion = c.pending;
    core.Asks().predownloadRequested = true;
    core.StartPreDownload();
    ASSERT_TRUE(WaitFor([&] { return !launcher.window.Boxes().empty(); }, 30s)) << c.offered;
    EXPECT_EQ(launcher.window.Boxes()[0],
              std::string("STRING_ERROR_NOTICE|Update failed\n") + c.message);
    EXPECT_TRUE(launcher.window.Saw(core::WM_PREDLC_PAGE, 0));
    ASSERT_TRUE(WaitFor(
        [&] { return core.Snapshot().predownloadStage.load() == core::PreDownloadStage::kIdle; },
        10s));
  }
  // A gate answer without pre-download addresses ends silently.
  WriteText(publisherRoot() + "/gate.json", R"({"DlcAddr": "{base}files/game/"})");
  publisher_->SetScenario(publisher::GateScenario::kFile);
  launcher.window.Clear();
  core.Publish().targetGameVersion = "1_0_2";
  core.StartPreDownload();
  ASSERT_TRUE(WaitFor([&] { return launcher.window.Saw(core::WM_PREDLC_PAGE, 0); }, 30s));
  ASSERT_TRUE(WaitFor(
      [&] { return core.Snapshot().predownloadStage.load() == core::PreDownloadStage::kIdle; },
      10s));
  launcher.Drain();  // a message box would have been posted with the page
  EXPECT_TRUE(launcher.window.Boxes().empty());
  EXPECT_EQ(GameBytesServed("predownload"), 0);
}

}  // namespace
