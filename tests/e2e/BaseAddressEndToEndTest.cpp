// A pre-download keeps its own servers while the ready state's periodic check points the
// downloader's base addresses at the gate, and keeps them when that check fails: its retried
// segments still come from the pre-download's servers and the file completes. The launcher
// runs in process on a test clock, so the check is due when the test says.
#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "e2e/EndToEndFixture.h"
#include "e2e/InProcessLauncher.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "transfer/HttpDownloader.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::EndToEndTest;
using testing_support::InProcessLauncher;
using testing_support::PatternBytes;
using testing_support::ReadText;
using testing_support::WaitFor;

constexpr std::int64_t kGameCheckPeriodMs = 31 * 60000;

using BaseAddressEndToEndTest = EndToEndTest;

TEST_F(BaseAddressEndToEndTest, PredownloadRetriesStayOnItsServersWhileTheCheckFails) {
  const std::map<std::string, std::string> release2 = {{"changed.bin", PatternBytes(200000, 2)}};
  PublishGame(release2, "1_0_2");
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  const std::int64_t big = transfer::kSegmentSize + 3000000;
  std::map<std::string, std::string> release3 = release2;
  release3["changed.bin"] = PatternBytes(static_cast<std::size_t>(big), 3);
  PublishGame(release3, "1_0_3", "predownload");
  // Both segments are cut once, well after the check below: their retries start after the
  // base addresses were switched to the gate's.
  publisher_->SetFaults("predownload/changed.bin",
                        {.dropAfter = 2500000, .dropTimes = 2, .bytesPerSecond = 2000000});

  InProcessLauncher launcher(launcherFolder());
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_TRUE(launcher.WaitReady());
  core.Asks().predownloadRequested = true;
  core.StartPreDownload();
  ASSERT_TRUE(
      WaitFor([&] { return publisher_->Stats()["predownload/changed.bin"].bytes > 100000; }, 60s));

  publisher_->SetScenario(publisher::GateScenario::kServerError);
  const std::size_t gateQueries = publisher_->GateQueries().size();
  launcher.clock.Advance(kGameCheckPeriodMs);
  ASSERT_TRUE(WaitFor([&] { return publisher_->GateQueries().size() > gateQueries; }, 30s))
      << "the periodic check asked the gate";
  ASSERT_LT(publisher_->Stats()["predownload/changed.bin"].requests, 3) << "no retry yet";

  ASSERT_TRUE(WaitFor([&] { return launcher.window.Saw(core::WM_PREDLC_PAGE, 3); }, 90s))
      << "the pre-download completes";
  EXPECT_GE(publisher_->Stats()["predownload/changed.bin"].requests, 4) << "both were retried";
  const std::string stored =
      launcherFolder() + "/update/predownload/1_0_3/" + util::Md5OfBytes(release3["changed.bin"]);
  EXPECT_EQ(util::Md5OfBytes(ReadText(stored)), util::Md5OfBytes(release3["changed.bin"]));
}

}  // namespace
