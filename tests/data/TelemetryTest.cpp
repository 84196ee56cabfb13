/*
 * Follows telemetry from the report calls to the JSON bodies, using a local server as the tracker
 * and a real worker thread. Reports are handled on the worker: detail events go out over HTTP at
 * once, while steps, clicks and settings wait in a queue. A test therefore has to drain the worker
 * before it looks at the queue, and pump the downloader before a body can arrive. The core and the
 * downloader are process-wide instances, so the fixture resets both around each test. The machine
 * id hashes are checked at the end without the fixture.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/LauncherCore.h"
#include "core/TelemetryReports.h"
#include "data/Telemetry.h"
#include "loop/FrameworkThread.h"
#include "loop/ThreadRegistry.h"
#include "support/ChildProcess.h"
#include "support/FaultServer.h"
#include "support/RegisteredThread.h"
#include "transfer/HttpDownloader.h"
#include "util/Json.h"

namespace {

using namespace std::chrono_literals;

// JsonCpp returns the names sorted, so every expected list has to be in alphabetical order.
std::vector<std::string> Members(const Json::Value& body) { return body.getMemberNames(); }

// The server and the worker are members, so they exist before the constructor body runs and the
// port is known when the track address is built. The worker starts last, once the downloader is
// set up.
class TelemetryTest : public ::testing::Test {
 protected:
  TelemetryTest() {
    core::LauncherCore::ResetForTesting();
    transfer::HttpDownloader::ResetForTesting();
    transfer::DownloaderSettings settings;
    settings.trackUrl = "http://127.0.0.1:" + std::to_string(server.port()) + "/track";
    transfer::HttpDownloader::Instance().InitializeDownloader(settings, {});
    worker.Start();
  }
  ~TelemetryTest() override {
    // Stopped first, so that no task still uses the downloader or the core while they are reset.
    worker.Stop();
    transfer::HttpDownloader::ResetForTesting();
    core::LauncherCore::ResetForTesting();
  }
  // Waits until the worker has run everything posted so far.
  void Drain() {
    // The marker task runs after those posted before it, so its signal means they are done. A
    // failed ASSERT leaves only this function, not the test that called it.
    std::promise<void> done;
    auto future = done.get_future();
    kit::PostTask(kit::kWorkerThread, [&] { done.set_value(); });
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  }
  // Pumps the engine on the worker until `count` bodies reached the tracker (posts end from
  // Pump); they come in the order their posts ended.
  std::vector<std::string> PumpUntilTracked(std::size_t count) {
    // Each round posts one pump and drains before counting, so the count includes what that pump
    // finished. When the ten seconds run out, the shorter list is returned, which is why callers
    // check its size.
    testing_support::WaitFor(
        [&] {
          kit::PostTask(kit::kWorkerThread, [] { transfer::HttpDownloader::Instance().Pump(); });
          Drain();
          return server.TrackedBodies().size() >= count;
        },
        10s);
    return server.TrackedBodies();
  }
  Json::Value Parse(const std::string& text) {
    Json::Value root;
    std::string error;
    EXPECT_TRUE(util::ParseJsonText(text, root, error)) << text;
    return root;
  }

  testing_support::FaultServer server;
  testing_support::RegisteredThread worker{kit::kWorkerThread};
};

TEST_F(TelemetryTest, DetailEventsCarryDownloadFiguresOnlyForTheirIds) {
  // Both events get the same figures, so the difference in members below can come only from the
  // id.
  core::ReportLauncherDetail("14", "1.00M", "2.00M", "00:00:02");
  core::ReportLauncherDetail("17", "1.00M", "2.00M", "00:00:02");
  Drain();
  EXPECT_TRUE(core::QueuedReports().Empty()) << "not queued";
  auto bodies = PumpUntilTracked(2);
  ASSERT_EQ(bodies.size(), 2u) << "detail events are posted at once";
  // Both posts run at once; either may end first.
  if (Parse(bodies[0])["action_id"].asString() != "14") std::swap(bodies[0], bodies[1]);
  const std::vector<std::string> common{
      "action_id",  "channel",    "cpu",      "download_game_version",
      "event_date", "event_time", "game_id",  "game_version",
      "idfa",       "language",   "log_type", "system_type",
      "system_ver"};
  EXPECT_EQ(Members(Parse(bodies[0])), common);
  std::vector<std::string> withFigures = common;
  withFigures.insert(withFigures.end(), {"download_time", "size", "speed"});
  // The three added names belong between the others, so the list is sorted again to match the
  // order of Members.
  std::sort(withFigures.begin(), withFigures.end());
  const Json::Value seventeen = Parse(bodies[1]);
  EXPECT_EQ(Members(seventeen), withFigures);
  EXPECT_EQ(seventeen["log_type"].asString(), "zqrolepclauncherdetail");
  EXPECT_EQ(seventeen["game_id"].asString(), "10043");
  // The event time begins with the date, ten characters long.
  EXPECT_EQ(seventeen["event_time"].asString().substr(0, 10), seventeen["event_date"].asString());
  EXPECT_EQ(bodies[1].find('\n'), std::string::npos) << "bodies are compact";
}

TEST_F(TelemetryTest, StepEventsBeforeAnyDownload) {
  data::TelemetryFacts facts;
  // The step name is passed with a capital and arrives in lowercase.
  const Json::Value install = data::BuildLauncherStep(facts, "", "", "", "", "Install");
  EXPECT_EQ(install["step"].asString(), "install");
  // With no speed measured yet the lowest reads far above the highest; the leading space in the
  // other text is part of the expected value.
  EXPECT_EQ(install["lowest_speed"].asString(), "93.13G");
  EXPECT_EQ(install["highest_speed"].asString(), " 0.00KB");
  EXPECT_EQ(install["lowest_speed_location"].asString(), "");
  EXPECT_FALSE(install.isMember("if_install_play"));
  EXPECT_EQ(install["limit_speed"].asString(), "4096");

  // The member if_install_play exists for pre_install but not for install. It is "-1" without a
  // newer pre-download; with one it is "1" when "rungame" is passed and "0" when it is not. The
  // word itself does not show up in print_info.
  const Json::Value play = data::BuildLauncherStep(facts, "rungame", "", "", "", "pre_install");
  EXPECT_EQ(play["print_info"].asString(), "");
  EXPECT_EQ(play["if_install_play"].asString(), "-1") << "no pre-download target";

  facts.predownloadNewer = true;
  EXPECT_EQ(data::BuildLauncherStep(facts, "rungame", "", "", "", "pre_install")["if_install_play"]
                .asString(),
            "1");
  EXPECT_EQ(
      data::BuildLauncherStep(facts, "", "", "", "", "pre_install")["if_install_play"].asString(),
      "0")
      << "the game is not running";

  core::ReportLauncherStep("", "", "", "", "install", false);
  Drain();
  EXPECT_TRUE(server.TrackedBodies().empty()) << "queued, not posted";
  EXPECT_EQ(core::QueuedReports().Size(), 1u);
}

TEST_F(TelemetryTest, FactsComeFromTheWorkersCopies) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  // Values set through Publish() show in the facts at once, and 5_0_2 against 5_0_1 makes the
  // pre-download newer. Those set through User() stay unseen until PublishUserFacts copies them.
  core.Publish().localGameVersion = "5_0_1";
  core.Publish().targetGameVersion = "5_0_1";
  core.Publish().predownloadTarget = "5_0_2";
  core.User().userSettings.languageCode = "de";
  core.User().userSettings.downloadSpeed = 2048;
  core.User().downloadRecord.gid = "g7";
  data::TelemetryFacts facts = core::TelemetryFactsNow();
  EXPECT_TRUE(facts.predownloadNewer);
  EXPECT_NE(facts.languageCode, "de") << "nothing is read from the UI thread's settings";
  core.PublishUserFacts();
  facts = core::TelemetryFactsNow();
  EXPECT_EQ(facts.languageCode, "de");
  EXPECT_EQ(facts.downloadSpeed, 2048);
  EXPECT_EQ(facts.gid, "g7");
  core.Publish().predownloadTarget = "5_0_1";
  EXPECT_FALSE(core::TelemetryFactsNow().predownloadNewer) << "not newer than the game";
}

TEST_F(TelemetryTest, ClicksAndSettingsAreQueued) {
  core::ReportUiClick("community", "Bahamut");
  // The empty first argument leaves if_autostart out of the body, whereas the limit of 0 is still
  // sent, as the text "0".
  core::ReportSettings("", "2", 2048, 0);
  Drain();
  // A reference to the live queue, not a copy; it can be read here because the worker has been
  // drained and nothing more is posted.
  const auto& queue = core::QueuedReports().Bodies();
  ASSERT_EQ(queue.size(), 2u);
  const Json::Value click = Parse(queue[0]);
  EXPECT_EQ(click["uitype"].asString(), "community");
  EXPECT_EQ(click["action"].asString(), "bahamut");
  EXPECT_EQ(Members(click), (std::vector<std::string>{"action", "event_date", "event_time",
                                                      "game_id", "log_type", "pc_id", "uitype"}));
  const Json::Value settings = Parse(queue[1]);
  EXPECT_EQ(settings["close_set"].asString(), "2");
  EXPECT_FALSE(settings.isMember("if_autostart"));
  EXPECT_EQ(settings["install_speed_limit"].asString(), "2048");
  EXPECT_EQ(settings["pre_install_speed_limit"].asString(), "0");
}

TEST(MachineIdTest, HashesOfCpuAndAdapters) {
  // Each value adds its two 16-bit halves: 0x00010002 gives 1 + 2, and 0xFFFF0001 gives 65535 + 1,
  // for 65546 in all.
  EXPECT_EQ(data::CpuHash({0x00010002, 0x00030004, 0, 0xFFFF0001}), 1u + 2 + 3 + 4 + 0xFFFF + 1);
  std::uint32_t hash = 0;
  EXPECT_FALSE(data::AdapterHash({}, hash));
  ASSERT_TRUE(data::AdapterHash({{0x01, 0x02, 0x03}}, hash));
  // Bytes at odd positions are shifted up by eight bits before adding: 0x01 + 0x0200 + 0x03 =
  // 0x0204. With a single adapter the high half stays 0.
  EXPECT_EQ(hash, 0x01u + 0x0200 + 0x03);
  // Only the first two adapters count. They hash to 0x10 and 0x01, and the 0xFF of the third
  // appears nowhere in the result.
  ASSERT_TRUE(data::AdapterHash({{0x10, 0x00}, {0x01, 0x00}, {0xFF}}, hash));
  EXPECT_EQ(hash, 0x00010010u) << "the smaller hash in the high half";
  const std::string id = data::MachineId();
  EXPECT_NE(id.find('%'), std::string::npos);
  EXPECT_EQ(&data::MachineId(), &data::MachineId()) << "computed once";
}

}  // namespace
