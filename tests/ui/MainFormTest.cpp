// The main window against the notifications of the pipeline: what its controls show, what the
// action button starts and reports, pause and resume, closing, the tray, and the answers the
// game gets. Off screen, with the shipped skin.
#include <gtest/gtest.h>

#include <QBuffer>
#include <chrono>

#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "data/UserSettings.h"
#include "kit/KitTestSupport.h"
#include "kit/Option.h"
#include "kit/Package.h"
#include "kit/Progress.h"
#include "kit/Skin.h"
#include "kit/WindowMessages.h"
#include "loop/ThreadRegistry.h"
#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/MessagePort.h"
#include "platform/Resources.h"
#include "platform/UserFolders.h"
#include "support/FaultServer.h"
#include "support/TestClock.h"
#include "transfer/HttpDownloader.h"
#include "ui/AssetPages.h"
#include "ui/PreDlcPages.h"
#include "ui/UiTestSupport.h"
#include "ui/UiText.h"
#include "util/FileOps.h"

namespace {

using ui_test::LauncherScope;
using ui_test::TextOf;

core::LauncherCore& Core() { return core::LauncherCore::Instance(); }

void SetPipeline(int kind, int mode) {
  Core().Publish().currentKind = kind;
  Core().Publish().currentMode = mode;
}

// --- Notifications shown by the controls ---

struct ShownCase {
  const char* name;
  const char* language;
  int kind;  // the pipeline state while the messages arrive
  std::vector<std::array<std::int64_t, 3>> messages;
  const char* control;
  const char* expected;
};

class MainFormShowsTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(MainFormShowsTest, ControlShowsText) {
  const ShownCase& c = GetParam();
  LauncherScope scope(c.language);
  scope.InstallGame(true);
  ui::MainForm& main = scope.OpenMain();
  SetPipeline(c.kind, core::kGameMode);
  scope.Notify(core::WM_STATE_CHANGED);
  for (const auto& m : c.messages) scope.Notify(static_cast<std::uint32_t>(m[0]), m[1], m[2]);
  EXPECT_EQ(TextOf(main, c.control), c.expected);
}

constexpr std::int64_t kGiB = 1ll << 30;

INSTANTIATE_TEST_SUITE_P(
    Messages, MainFormShowsTest,
    ::testing::Values(ShownCase{"HalfDone",
                                "en",
                                core::kDownloadFiles,
                                {{core::WM_DOWNLOAD_PROGRESS, 2 * kGiB, kGiB}},
                                "text_download_info",
                                "Downloading game resources: 50.00% ( 1.00G/ 2.00G)"},
                      ShownCase{"NothingToDoIsComplete",
                                "en",
                                core::kDownloadFiles,
                                {{core::WM_DOWNLOAD_PROGRESS, 0, 0}},
                                "text_download_info",
                                "Downloading game resources: 100.00% ( 0.00KB/ 0.00KB)"},
                      ShownCase{"TotalBelowDoneIgnored",
                                "en",
                                core::kDownloadFiles,
                                {{core::WM_DOWNLOAD_PROGRESS, 100, 200}},
                                "text_download_info",
                                " "},
                      ShownCase{"Speed",
                                "en",
                                core::kDownloadFiles,
                                {{core::WM_DOWNLOAD_SPEED, 3725, 1536}},
                                "text_download_speed",
                                "Download speed:  1.50KB/S"},
                      ShownCase{"TimeLeft",
                                "en",
                                core::kDownloadFiles,
                                {{core::WM_DOWNLOAD_SPEED, 3725, 1536}},
                                "text_download_time",
                                "Time remaining: 01:02:05"},
                      ShownCase{"Paused",
                                "en",
                                core::kDownloadFiles,
                                {{core::WM_DOWNLOAD_PAUSED, 0, 1}},
                                "text_download_speed",
                                "Download speed: 0.00KB/S"},
                      // No estimate until a speed is measured; none while paused, where
                      // the player reads how to go on; after the resume, none until the
                      // next measured speed.
                      ShownCase{"NoEstimateBeforeASpeed",
                                "en",
                                core::kDownloadFiles,
                                {{core::WM_DOWNLOAD_SPEED, 0, 0}},
                                "text_download_time",
                                "Time remaining: calculating..."},
                      ShownCase{
                          "PausedHidesTheEstimate",
                          "en",
                          core::kDownloadFiles,
                          {{core::WM_DOWNLOAD_SPEED, 3725, 1536}, {core::WM_DOWNLOAD_PAUSED, 0, 1}},
                          "text_download_time",
                          "Paused. Click Resume to continue."},
                      ShownCase{"ResumedWaitsForASpeed",
                                "en",
                                core::kDownloadFiles,
                                {{core::WM_DOWNLOAD_SPEED, 3725, 1536},
                                 {core::WM_DOWNLOAD_PAUSED, 0, 1},
                                 {core::WM_DOWNLOAD_PAUSED, 0, 0}},
                                "text_download_time",
                                "Time remaining: calculating..."},
                      // In Arabic the figures are one left-to-right run inside the sentence.
                      ShownCase{"ArabicFiguresStayInOrder",
                                "ar",
                                core::kDownloadFiles,
                                {{core::WM_DOWNLOAD_PROGRESS, 2 * kGiB, kGiB}},
                                "text_download_info",
                                "جارٍ تنزيل موارد اللعبة: \u206650.00% ( 1.00G/ 2.00G)\u2069"},
                      ShownCase{"CheckCounter",
                                "en",
                                core::kPrepare,
                                {{core::WM_CHECK_PROGRESS, (40 << 16) | 12, 30}},
                                "text_check_asset",
                                "(12/40)"},
                      ShownCase{"CheckWithoutCounter",
                                "en",
                                core::kPrepare,
                                {{core::WM_CHECK_PROGRESS, 0, 30}},
                                "text_check_asset",
                                ""}),
    [](const auto& test) { return std::string(test.param.name); });

// Every label of the action button in every language stays on its face, drawn with the faces
// players get: a long one is drawn smaller (not below 12 pixels), then on two lines.
TEST(MainFormTest, EveryActionLabelFitsItsButton) {
  for (const char* language : data::kLanguageCodes) {
    LauncherScope scope(language);
    ui::MainForm& main = scope.OpenMain();
    main.LayoutNow();
    kit::Control* button = main.actionButton();
    ASSERT_TRUE(button);
    // The yellow face within the button's image, less a margin: where the label may go.
    const QRect face = button->rect().marginsRemoved(button->textPadding());
    const QRect size = button->rect();
    for (const char* key : {"STRING_GET_GAME", "STRING_DOWNLOAD_CONTINUE", "STRING_START_GAME",
                            "STRING_UPDATE_GAME", "STRING_DLC_PAUSED"}) {
      button->SetTextId(key);
      main.LayoutNow();
      EXPECT_EQ(button->rect(), size) << language << " " << key << ": the face keeps its size";
      QFont font;
      const QRect drawn = button->DrawnTextRect(&font);
      EXPECT_FALSE(drawn.isEmpty()) << language << " " << key;
      EXPECT_TRUE(face.contains(drawn))
          << language << " " << key << " \"" << button->Text() << "\" spills out of "
          << face.width() << "x" << face.height() << ": " << drawn.width() << "x" << drawn.height();
      EXPECT_GE(font.pixelSize(), 12) << language << " " << key;
    }
  }
}

// The pre-download offer and finished panels show their two lines one under the other, each
// within the panel, in a Latin, a CJK and a right-to-left language.
TEST(MainFormTest, PredownloadPanelLinesDoNotOverlap) {
  for (const char* language : {"en", "ja", "ar"}) {
    LauncherScope scope(language);
    ui::MainForm& main = scope.OpenMain();
    for (const int page : {core::kPreDlcPageBefore, core::kPreDlcPageFinish}) {
      scope.Notify(core::WM_PREDLC_PAGE, page, 0);
      main.LayoutNow();
      kit::Control* panel = main.predlcPanel()->ItemAt(page);
      kit::Control* title = panel->FindByName("text_title");
      kit::Control* info = panel->FindByName("text_info");
      ASSERT_TRUE(title && info);
      const QRect titleText = title->DrawnTextRect();
      const QRect infoText = info->DrawnTextRect();
      const QRect box = title->parent()->rect();
      EXPECT_FALSE(titleText.intersects(infoText))
          << language << " " << page << " " << titleText.top() << "-" << titleText.bottom() << " "
          << infoText.top() << "-" << infoText.bottom();
      EXPECT_LE(titleText.bottom(), infoText.top()) << language << " " << page;
      EXPECT_TRUE(box.contains(titleText) && box.contains(infoText)) << language << " " << page;
    }
  }
}

// Right to left the download page reads from the right: the progress text at the right end,
// the time left at the left above the bar's end, the pause button before the bar.
TEST(MainFormTest, ArabicMirrorsTheDownloadPage) {
  for (const auto& [language, mirrored] :
       std::vector<std::pair<std::string, bool>>{{"en", false}, {"ar", true}}) {
    LauncherScope scope(language);
    scope.InstallGame(true);
    ui::MainForm& main = scope.OpenMain();
    SetPipeline(core::kDownloadFiles, core::kGameMode);
    scope.Notify(core::WM_STATE_CHANGED);
    scope.Notify(core::WM_DOWNLOAD_PROGRESS, 2 * kGiB, kGiB);
    scope.Notify(core::WM_DOWNLOAD_SPEED, 3725, 1536);
    main.LayoutNow();
    kit::Control* page = main.assetPanel()->ItemAt(core::kAssetPageDownload);
    const QRect info = page->FindByName("text_download_info")->rect();
    const QRect time = page->FindByName("text_download_time")->rect();
    const QRect bar = page->FindByName("progress")->rect();
    const QRect pause = page->FindByName("btn_download_ctrl")->rect();
    EXPECT_EQ(time.x() < info.x(), mirrored) << language;
    EXPECT_EQ(pause.x() < bar.x(), mirrored) << language;
    EXPECT_FALSE(time.intersects(info)) << language;
    // The text's far end lines up with the bar's far end, as it did left to right.
    if (mirrored) {
      EXPECT_NEAR(info.right(), bar.right(), 1) << language;
    }
    // Half done: the filled half starts at the reading side.
    auto* progress = dynamic_cast<kit::Progress*>(page->FindByName("progress"));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->FillRect().center().x() > bar.center().x(), mirrored) << language;
  }
}

TEST(MainFormTest, TurkishPercentSignComesFirst) {
  LauncherScope scope("tr");
  scope.InstallGame(true);
  ui::MainForm& main = scope.OpenMain();
  SetPipeline(core::kDownloadFiles, core::kGameMode);
  scope.Notify(core::WM_STATE_CHANGED);
  scope.Notify(core::WM_DOWNLOAD_PROGRESS, 2 * kGiB, kGiB);
  EXPECT_NE(TextOf(main, "text_download_info").find("%50.00 ( 1.00G/ 2.00G)"), std::string::npos)
      << TextOf(main, "text_download_info");
  auto* progress =
      dynamic_cast<kit::Progress*>(main.assetPanel()->ItemAt(2)->FindByName("progress"));
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->value(), 50);
}

TEST(MainFormTest, PredownloadPercentFollowsLanguage) {
  for (const auto& [language, expected] :
       std::vector<std::pair<std::string, std::string>>{{"en", "50%"}, {"tr", "%50"}}) {
    LauncherScope scope(language);
    ui::MainForm& main = scope.OpenMain();
    Core().Publish().predownloadStage = core::PreDownloadStage::kDownloading;
    scope.Notify(core::WM_PREDLC_PAGE, core::kPreDlcPageDownload, core::kPreDlcPageDownloading);
    scope.Notify(core::WM_DOWNLOAD_PROGRESS, 2 * kGiB, kGiB);
    EXPECT_EQ(main.predlcPanel()->currentIndex(), core::kPreDlcPageDownload);
    EXPECT_EQ(
        main.predlcPanel()->ItemAt(core::kPreDlcPageDownload)->FindByName("text_info")->Text(),
        expected)
        << language;
  }
}

TEST(MainFormTest, TitlesVersionAndLinksFollowTheirMessages) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  Core().User().commonConfig.titles = {{"title_main", "Season Two"}, {"title_sub", "Out now"}};
  Core().Publish().displayGameVersion = "1.0.1";
  scope.Notify(core::WM_STATE_CHANGED);
  EXPECT_EQ(TextOf(main, "text_title_main"), "Season Two");
  EXPECT_EQ(TextOf(main, "text_title_sub"), "Out now");
  EXPECT_EQ(TextOf(main, "text_version"), "1.0.1");
  Core().User().commonConfig.links = {{"a.png", "a_hot.png", "", "Forum_discord"},
                                      {"b.png", "b_hot.png", "", "FAQ"},
                                      {"c.png", "c_hot.png", "STRING_SETTING", "Forum_facebook"},
                                      {"d.png", "d_hot.png", "", "Forum_newsite"}};
  scope.Notify(core::WM_LINKS_READY);
  auto* links = dynamic_cast<kit::Box*>(main.FindControl("jump_links"));
  ASSERT_TRUE(links);
  ASSERT_EQ(links->Count(), 4);
  EXPECT_EQ(links->ItemAt(0)->dataId(), "Forum_discord");
  EXPECT_EQ(links->ItemAt(1)->dataId(), "FAQ");
  // Each link is named after its site; the configuration's tooltip wins where it gives one,
  // and a site the tables do not know goes by its community name.
  const struct {
    const char* name;
    const char* tooltip;
  } expected[] = {
      {"Discord", "Discord"},
      {"FAQ", "FAQ"},
      {"Facebook", "SETTINGS"},
      {"newsite", "newsite"},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(links->ItemAt(i)->AccessibleName(), expected[i].name) << i;
    EXPECT_EQ(links->ItemAt(i)->ToolTip(), expected[i].tooltip) << i;
  }
}

// The title bar's icon buttons say what they do, as name and tooltip.
TEST(MainFormTest, TitleBarButtonsAreNamed) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  const std::pair<const char*, const char*> cases[] = {{"btn_settings", "STRING_SETTING"},
                                                       {"minbtn", "STRING_BUTTON_MINIMIZE"},
                                                       {"btn_close", "STRING_BUTTON_CLOSE"}};
  for (const auto& [control, key] : cases) {
    ASSERT_TRUE(main.FindControl(control)) << control;
    EXPECT_FALSE(ui::Text(key).empty()) << key;
    EXPECT_EQ(main.FindControl(control)->AccessibleName(), ui::Text(key)) << control;
    EXPECT_EQ(main.FindControl(control)->ToolTip(), ui::Text(key)) << control;
  }
}

// --- The action button ---

struct ActionCase {
  const char* name;
  bool installed;
  bool tmpMap;
  bool pendingUpdate;
  const char* key;
  int page;
  const char* started;   // "mode:play"
  const char* detailId;  // ReportLauncherDetail
  const char* action;    // ReportUiClick and ReportLauncherStep
};

class ActionButtonTest : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionButtonTest, KeyPageCommandAndTelemetry) {
  const ActionCase& c = GetParam();
  testing_support::FaultServer tracker;
  LauncherScope scope;
  transfer::DownloaderSettings tracking;
  tracking.trackUrl = "http://127.0.0.1:" + std::to_string(tracker.port()) + "/track";
  transfer::HttpDownloader::Instance().InitializeDownloader(tracking, {});
  scope.InstallGame(c.installed);
  if (c.tmpMap) testing_support::WriteText(scope.gamePath() + "/tmp_version_map.txt", "x");
  if (c.pendingUpdate) {
    Core().Publish().localGameVersion = "1_0_0";
    Core().Publish().targetGameVersion = "1_0_1";
  }
  ui::MainForm& main = scope.OpenMain();
  SetPipeline(core::kEnterGame, core::kGameMode);
  scope.Notify(core::WM_STATE_CHANGED);
  ASSERT_TRUE(main.actionButton());
  EXPECT_EQ(main.actionButton()->textId(), c.key);
  EXPECT_TRUE(main.actionButton()->IsEnabled());
  EXPECT_EQ(main.assetPanel()->currentIndex(), c.page);

  core::QueuedReports().Clear();
  const auto& queue = core::QueuedReports().Bodies();
  const auto detailsBefore = tracker.TrackedBodies().size();
  ASSERT_TRUE(kit_test::ClickControl(main, "btn_game"));
  scope.Settle();
  EXPECT_EQ(scope.pipelineStarts, std::vector<std::string>{c.started});
  if (std::string(c.key) == "STRING_GET_GAME") {
    EXPECT_TRUE(util::IsFolder(scope.gamePath()));
  }
  // Click and step are queued for the ready state, in this order; the detail goes at once.
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_NE(queue[0].find(std::string("\"") + c.action + "\""), std::string::npos) << queue[0];
  EXPECT_NE(queue[0].find("click_button"), std::string::npos) << queue[0];
  EXPECT_NE(queue[1].find(std::string("\"") + c.action + "\""), std::string::npos) << queue[1];
  const auto details = tracker.TrackedBodies();
  ASSERT_EQ(details.size(), detailsBefore + 1);
  EXPECT_NE(details.back().find(std::string("\"") + c.detailId + "\""), std::string::npos)
      << details.back();
}

INSTANTIATE_TEST_SUITE_P(
    States, ActionButtonTest,
    ::testing::Values(ActionCase{"Get", false, false, false, "STRING_GET_GAME",
                                 core::kAssetPageSetup, "1:1", "14", "install"},
                      ActionCase{"Start", true, false, false, "STRING_START_GAME",
                                 core::kAssetPageEmpty, "1:1", "18", "play"},
                      ActionCase{"Continue", true, true, false, "STRING_DOWNLOAD_CONTINUE",
                                 core::kAssetPageEmpty, "1:0", "16", "continue"},
                      ActionCase{"Update", true, false, true, "STRING_UPDATE_GAME",
                                 core::kAssetPageEmpty, "1:0", "20", "update"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(MainFormTest, BusyPipelineDisablesTheButtonAndShowsItsPage) {
  LauncherScope scope;
  scope.InstallGame(true);
  ui::MainForm& main = scope.OpenMain();
  for (const auto& [kind, mode, page] : std::vector<std::array<int, 3>>{
           {core::kPrepare, core::kGameMode, core::kAssetPageCheck},
           {core::kCheckVersion, core::kGameMode, core::kAssetPageCheck},
           {core::kDownloadFiles, core::kGameMode, core::kAssetPageDownload},
           {core::kApplyUpdate, core::kGameMode, core::kAssetPageDownload},
           {core::kEnterGame, core::kLauncherMode, core::kAssetPageDownload}}) {
    SetPipeline(kind, mode);
    scope.Notify(core::WM_STATE_CHANGED);
    EXPECT_FALSE(main.actionButton()->IsEnabled()) << kind;
    EXPECT_EQ(main.assetPanel()->currentIndex(), page) << kind;
  }
  // A click on a disabled button starts nothing.
  kit_test::ClickControl(main, "btn_game");
  scope.Settle();
  EXPECT_TRUE(scope.pipelineStarts.empty());
}

// The worker found the publisher silent since the start, with the game installed.
void GoOffline(testing_support::TestClock& clock) {
  core::OfflinePlay& offline = Core().Offline();
  offline.SetClockForTesting(&clock);
  offline.CheckBegan();
  clock.Advance(std::chrono::milliseconds(core::OfflinePlay::kSilence).count());
  offline.Update([] { return true; });
}

// Offline play is drawn as the play button beside the offline notice, wherever no game
// pipeline run is under way; a press starts the installed game as it is, with the usage
// events of play; the publisher's answer takes the offer back.
TEST(MainFormTest, OfflinePlayShowsTheNoticeAndStartsTheGameAsItIs) {
  LauncherScope scope;
  scope.InstallGame(true);
  ui::MainForm& main = scope.OpenMain();
  std::vector<std::string> started;
  Core().Hooks().stateFactory.startGame = [&started] { started.push_back("as it is"); };
  testing_support::TestClock clock(5000);
  GoOffline(clock);
  ASSERT_TRUE(Core().Offline().Offered());
  kit::Control* notice = main.assetPanel()->ItemAt(core::kAssetPageOffline);
  ASSERT_TRUE(notice);
  for (const auto& [kind, mode] :
       std::vector<std::pair<int, int>>{{core::kPrepare, core::kLauncherMode},
                                        {core::kEnterGame, core::kGameMode},
                                        {core::kException, core::kGameMode}}) {
    SetPipeline(kind, mode);
    scope.Notify(core::WM_REFRESH_ACTION);
    EXPECT_EQ(main.actionOffer(), core::ActionOffer::kOfflinePlay) << kind;
    EXPECT_TRUE(main.actionButton()->IsEnabled()) << kind;
    EXPECT_EQ(main.actionButton()->textId(), "STRING_START_GAME") << kind;
    EXPECT_EQ(main.assetPanel()->currentIndex(), core::kAssetPageOffline) << kind;
  }
  EXPECT_FALSE(ui::Text("STRING_OFFLINE_NOTICE").empty());
  EXPECT_EQ(notice->FindByName("text_offline")->Text(), ui::Text("STRING_OFFLINE_NOTICE"));
  // A game pipeline run the player started goes on as it would.
  SetPipeline(core::kPrepare, core::kGameMode);
  scope.Notify(core::WM_STATE_CHANGED);
  EXPECT_FALSE(main.actionButton()->IsEnabled());
  EXPECT_EQ(main.assetPanel()->currentIndex(), core::kAssetPageCheck);

  SetPipeline(core::kPrepare, core::kLauncherMode);
  scope.Notify(core::WM_STATE_CHANGED);
  core::TelemetryQueue& queue = core::QueuedReports();
  queue.Clear();
  ASSERT_TRUE(kit_test::ClickControl(main, "btn_game"));
  scope.Settle();
  EXPECT_EQ(started, std::vector<std::string>{"as it is"});
  EXPECT_TRUE(scope.pipelineStarts.empty());
  ASSERT_EQ(queue.Size(), 2u);
  EXPECT_NE(queue.Bodies()[1].find("\"play\""), std::string::npos) << queue.Bodies()[1];

  // The gate answers: the launcher's check is seen running again.
  Core().NotePublisherAnswered();
  scope.Settle();
  EXPECT_EQ(main.actionOffer(), core::ActionOffer::kLauncherBusy);
  EXPECT_FALSE(main.actionButton()->IsEnabled());
  EXPECT_EQ(main.assetPanel()->currentIndex(), core::kAssetPageCheck);
  // A press that was on its way finds nothing offered any more.
  Core().PlayOffline();
  scope.Settle();
  EXPECT_EQ(started.size(), 1u);
}

TEST(MainFormTest, PauseAndResumeFromTheAssetPanel) {
  LauncherScope scope;
  scope.InstallGame(true);
  testing_support::WriteText(scope.gamePath() + "/tmp_version_map.txt", "x");
  ui::MainForm& main = scope.OpenMain();
  SetPipeline(core::kDownloadFiles, core::kGameMode);
  scope.Notify(core::WM_STATE_CHANGED);
  kit::Control* control = main.assetPanel()->ItemAt(2)->FindByName("btn_download_ctrl");
  ASSERT_TRUE(control);
  const std::string keyBefore = main.actionButton()->textId();
  main.LayoutNow();
  kit_test::Click(main, control->rect().center());
  EXPECT_FALSE(control->IsEnabled());  // until the transfers answer
  scope.Notify(core::WM_DOWNLOAD_PAUSED, 0, 1);
  EXPECT_TRUE(control->IsEnabled());
  EXPECT_EQ(ui::AppliedClass(*control), "btn_continue");
  EXPECT_EQ(control->AccessibleName(), ui::Text("STRING_BUTTON_RESUME_DOWNLOAD"));
  EXPECT_EQ(main.actionButton()->textId(), "STRING_DLC_PAUSED");
  // Pressing the paused action button does nothing.
  kit_test::ClickControl(main, "btn_game");
  scope.Settle();
  EXPECT_TRUE(scope.pipelineStarts.empty());
  scope.Notify(core::WM_DOWNLOAD_PAUSED, 0, 0);
  EXPECT_EQ(ui::AppliedClass(*control), "btn_pause");
  EXPECT_EQ(control->AccessibleName(), ui::Text("STRING_BUTTON_PAUSE_DOWNLOAD"));
  EXPECT_FALSE(control->AccessibleName().empty());
  EXPECT_EQ(main.actionButton()->textId(), keyBefore);
}

// The pre-download panel's own button pauses and resumes the pre-download's transfers: the
// worker toggles the downloader, and its answer (relayed by hand here, as the core's hook
// does in the launcher) turns the button and the title.
TEST(MainFormTest, PauseAndResumeFromThePredownloadPanel) {
  LauncherScope scope;
  scope.InstallGame(true);
  ui::MainForm& main = scope.OpenMain();
  SetPipeline(core::kEnterGame, core::kGameMode);
  scope.Notify(core::WM_STATE_CHANGED);
  Core().Publish().predownloadStage = core::PreDownloadStage::kDownloading;
  scope.Notify(core::WM_PREDLC_PAGE, core::kPreDlcPageDownload, core::kPreDlcPageDownloading);
  kit::Control* page = main.predlcPanel()->ItemAt(core::kPreDlcPageDownload);
  kit::Control* control = page->FindByName("btn_download_ctrl");
  ASSERT_TRUE(control);
  main.LayoutNow();
  const auto& downloader = transfer::HttpDownloader::Instance();
  for (const bool paused : {true, false}) {
    kit_test::Click(main, control->rect().center());
    scope.Settle();
    EXPECT_EQ(downloader.Paused(), paused);
    EXPECT_FALSE(control->IsEnabled());  // until the transfers answer, as the core relays it
    scope.Notify(core::WM_DOWNLOAD_PAUSED, 0, paused ? 1 : 0);
    EXPECT_TRUE(control->IsEnabled()) << paused;
    EXPECT_EQ(ui::AppliedClass(*control), paused ? "btn_continue_predlc" : "btn_pause_predlc");
    EXPECT_EQ(control->AccessibleName(),
              ui::Text(paused ? "STRING_BUTTON_RESUME_PREDLC" : "STRING_BUTTON_PAUSE_PREDLC"));
    EXPECT_EQ(page->FindByName("text_title")->Text(),
              ui::Text(paused ? "STRING_PREDLC_PAUSE" : "STRING_PREDLC_DOWNLOAD"));
  }
  EXPECT_TRUE(scope.pipelineStarts.empty());
  Core().Publish().predownloadStage = core::PreDownloadStage::kIdle;
}

TEST(MainFormTest, PredownloadOfferButtonIsNamed) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  scope.Notify(core::WM_PREDLC_PAGE, core::kPreDlcPageBefore, 0);
  kit::Control* control =
      main.predlcPanel()->ItemAt(core::kPreDlcPageBefore)->FindByName("btn_download_ctrl");
  ASSERT_TRUE(control);
  EXPECT_EQ(ui::AppliedClass(*control), "btn_download_predlc");
  EXPECT_EQ(control->AccessibleName(), ui::Text("STRING_PREDLC_TITLE"));
  EXPECT_FALSE(control->AccessibleName().empty());
}

// A pause or resume that arrives when no game download is shown (the pre-download's, whose
// transfers ended just before) leaves the ready button as it is.
TEST(MainFormTest, LatePauseMessagesLeaveTheReadyButtonAlone) {
  LauncherScope scope;
  scope.InstallGame(true);
  ui::MainForm& main = scope.OpenMain();
  SetPipeline(core::kEnterGame, core::kGameMode);
  scope.Notify(core::WM_STATE_CHANGED);
  ASSERT_EQ(main.actionButton()->textId(), "STRING_START_GAME");
  scope.Notify(core::WM_DOWNLOAD_PAUSED, 0, 1);
  EXPECT_EQ(main.actionButton()->textId(), "STRING_START_GAME");
  scope.Notify(core::WM_DOWNLOAD_PAUSED, 0, 0);
  EXPECT_EQ(main.actionButton()->textId(), "STRING_START_GAME");
  EXPECT_TRUE(main.actionButton()->IsEnabled());
}

// --- Closing and the tray ---

TEST(MainFormTest, FirstCloseAsksAndStoresTheAnswer) {
  for (int answer : {0, 1}) {
    LauncherScope scope;
    ui::MainForm& main = scope.OpenMain();
    Core().User().envConfigMissing = true;
    Core().User().closeQuestionPending = true;
    ASSERT_TRUE(kit_test::ClickControl(main, "btn_close"));
    scope.Settle();
    kit::WindowBase* options = ui_test::FindWindow(ui::kOptionsBoxClass);
    ASSERT_TRUE(options);
    EXPECT_FALSE(main.isEnabled());
    ASSERT_TRUE(kit_test::ClickControl(*options, std::to_string(answer)));
    ASSERT_TRUE(kit_test::ClickControl(*options, "btn_ok"));
    scope.Settle();
    EXPECT_EQ(Core().User().userSettings.closeToHide, answer == 0);
    EXPECT_TRUE(util::IsFile(scope.folder() / "save/EnvConfig.json"));
    if (answer == 0) {
      EXPECT_FALSE(main.closed());
      EXPECT_TRUE(main.isHidden());
    } else {
      EXPECT_TRUE(main.closed());
    }
    // The question is asked once.
    EXPECT_FALSE(Core().User().closeQuestionPending);
  }
}

TEST(MainFormTest, CloseDuringDownloadAsksFirst) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  SetPipeline(core::kDownloadFiles, core::kGameMode);
  for (const auto& [button, closes] :
       std::vector<std::pair<std::string, bool>>{{"btn_no", false}, {"btn_yes", true}}) {
    main.HandleMessage(kit::kWmSysCommand, kit::kScClose, 0);
    scope.Settle();
    kit::WindowBase* box = ui_test::FindWindow(ui::kMsgBoxClass);
    ASSERT_TRUE(box);
    EXPECT_EQ(ui_test::TextOf(*box, "btn_yes"), ui::Text("STRING_CONFIRM"));
    ASSERT_TRUE(kit_test::ClickControl(*box, button));
    scope.Settle();
    EXPECT_EQ(main.closed(), closes) << button;
    EXPECT_TRUE(main.isEnabled());
  }
}

// The close asks only while bytes move: a transferring download (the game's or the
// launcher's) or pre-download; not during a check, a wait for a silent gate, or a pause.
TEST(MainFormTest, CloseAsksOnlyWhileBytesMove) {
  struct Case {
    const char* name;
    int kind;
    int mode;
    core::PreDownloadStage predownload;
    bool paused;
    bool asks;
  };
  using Stage = core::PreDownloadStage;
  for (const Case c : {
           Case{"game download", core::kDownloadFiles, core::kGameMode, Stage::kIdle, false, true},
           Case{"launcher download", core::kDownloadFiles, core::kLauncherMode, Stage::kIdle, false,
                true},
           Case{"pre-download", core::kEnterGame, core::kGameMode, Stage::kDownloading, false,
                true},
           Case{"paused download", core::kDownloadFiles, core::kGameMode, Stage::kIdle, true,
                false},
           Case{"paused pre-download", core::kEnterGame, core::kGameMode, Stage::kDownloading, true,
                false},
           Case{"silent gate", core::kPrepare, core::kLauncherMode, Stage::kIdle, false, false},
           Case{"game check", core::kCheckVersion, core::kGameMode, Stage::kIdle, false, false},
           Case{"pre-download asks the gate", core::kEnterGame, core::kGameMode, Stage::kAskGate,
                false, false},
       }) {
    LauncherScope scope;
    ui::MainForm& main = scope.OpenMain();
    SetPipeline(c.kind, c.mode);
    Core().Publish().predownloadStage = c.predownload;
    transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
    if (downloader.Paused() != c.paused) downloader.TogglePause();
    main.HandleMessage(kit::kWmSysCommand, kit::kScClose, 0);
    scope.Settle();
    EXPECT_EQ(ui_test::FindWindow(ui::kMsgBoxClass) != nullptr, c.asks) << c.name;
    EXPECT_EQ(main.closed(), !c.asks) << c.name;
    if (downloader.Paused()) downloader.TogglePause();
  }
}

TEST(MainFormTest, CloseToHideHidesOrMinimisesWithoutATray) {
  // Whether there is a notification area at start and when hiding: one that appears later
  // (an autostart before the panel's tray host) is taken from then on.
  struct Case {
    int atStart;
    int atHide;
  };
  for (const Case c : {Case{1, 1}, Case{0, 0}, Case{0, 1}}) {
    LauncherScope scope;
    ui::MainForm::SetTrayAvailableForTesting(c.atStart);
    ui::MainForm& main = scope.OpenMain();
    EXPECT_EQ(main.trayShown(), c.atStart == 1);
    ui::MainForm::SetTrayAvailableForTesting(c.atHide);
    const int tray = c.atHide;
    Core().User().userSettings.closeToHide = true;
    SetPipeline(core::kDownloadFiles, core::kGameMode);  // no question while hiding
    ASSERT_TRUE(kit_test::ClickControl(main, "btn_close"));
    scope.Settle();
    EXPECT_FALSE(ui_test::FindWindow(ui::kMsgBoxClass));
    EXPECT_FALSE(main.closed());
    // Without a notification area the window stays reachable (minimised where a window
    // manager runs; the Xvfb test looks at that).
    EXPECT_EQ(main.isHidden(), tray == 1) << c.atStart << c.atHide;
    EXPECT_EQ(main.trayShown(), tray == 1);
    // The tray's double click (or the port's show) brings it back.
    main.tray().onDoubleClick();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.isMinimized());
  }
}

// Without a notification area a close minimises in place of hiding, and the next close ends
// the launcher: the window always has a way out. A notification area that appears meanwhile
// takes the window as before.
TEST(MainFormTest, WithoutATrayTheSecondCloseExits) {
  struct Case {
    const char* name;
    bool asked;        // the first-close question comes first
    int trayAtSecond;  // whether a notification area exists at the second close
    bool exits;        // the second close ends the launcher
  };
  for (const Case c : {Case{"stored choice", false, 0, true}, Case{"answered now", true, 0, true},
                       Case{"tray appeared", false, 1, false}}) {
    LauncherScope scope;
    ui::MainForm::SetTrayAvailableForTesting(0);
    ui::MainForm& main = scope.OpenMain();
    if (c.asked) {
      Core().User().envConfigMissing = true;
      Core().User().closeQuestionPending = true;
    } else {
      Core().User().userSettings.closeToHide = true;
    }
    ASSERT_TRUE(kit_test::ClickControl(main, "btn_close"));
    scope.Settle();
    if (c.asked) {
      kit::WindowBase* options = ui_test::FindWindow(ui::kOptionsBoxClass);
      ASSERT_TRUE(options);
      // The answer says what it will do here; its place (and so the stored value) is kept.
      EXPECT_EQ(TextOf(*options, "0"), ui::Text("STRING_SHUT_OPTION_MINIMIZE"));
      ASSERT_TRUE(kit_test::ClickControl(*options, "0"));
      ASSERT_TRUE(kit_test::ClickControl(*options, "btn_ok"));
      scope.Settle();
      EXPECT_TRUE(Core().User().userSettings.closeToHide);
    }
    EXPECT_FALSE(main.closed()) << c.name;
    EXPECT_FALSE(main.isHidden()) << c.name;
    main.showNormal();  // the player brings it back from the task bar
    ui::MainForm::SetTrayAvailableForTesting(c.trayAtSecond);
    main.HandleMessage(kit::kWmSysCommand, kit::kScClose, 0);  // Alt+F4
    scope.Settle();
    EXPECT_EQ(main.closed(), c.exits) << c.name;
    if (!c.exits) {
      EXPECT_TRUE(main.isHidden()) << c.name;
    }
  }
}

// While there is no notification area the UI tick looks for one now and then.
TEST(MainFormTest, ANotificationAreaThatAppearsLaterGetsTheIconOnTheTick) {
  LauncherScope scope;
  ui::MainForm::SetTrayAvailableForTesting(0);
  ui::MainForm& main = scope.OpenMain();
  ui::MainForm::SetTrayAvailableForTesting(1);
  for (int i = 0; i < 10 && !main.trayShown(); ++i) scope.Notify(core::WM_UI_TICK);
  EXPECT_TRUE(main.trayShown());
  EXPECT_TRUE(main.isVisible()) << "the window stays as it was";
}

// Serves a package without the application icon, as a publisher's package may be made.
class WithoutAppIcon : public kit::ResourceReader {
 public:
  explicit WithoutAppIcon(kit::ResourceReader& base) : base_(base) {}
  bool ReadFile(const std::string& relative, std::string& bytes) override {
    return relative.find("app_icon_") == std::string::npos && base_.ReadFile(relative, bytes);
  }

 private:
  kit::ResourceReader& base_;
};

TEST(MainFormTest, APackageWithoutTheAppIconLeavesTheExecutablesIcon) {
  const std::unique_ptr<kit::ResourceReader> package = kit::Package::OpenFile(SKIN_PACKAGE);
  ASSERT_TRUE(package);
  WithoutAppIcon reader(*package);
  // The icon the executable carries (launcher.exe embeds the generated one).
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::yellow);
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
  platform::RegisterResource("ICON", 107,
                             {reinterpret_cast<const unsigned char*>(png.constData()),
                              static_cast<std::size_t>(png.size())});
  {
    LauncherScope scope;
    kit::Skin::Current().Start(&reader, "en");
    ui::MainForm& main = scope.OpenMain();
    EXPECT_FALSE(main.windowIcon().isNull());
    EXPECT_FALSE(main.tray().icon().isNull());
  }
  platform::UnregisterResource("ICON", 107);
}

TEST(MainFormTest, TrayMenuOpensAndExits) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  ASSERT_EQ(main.tray().entries().size(), 2u);
  EXPECT_EQ(main.tray().entries()[0].id, static_cast<int>(core::WM_SHOW_LAUNCHER));
  EXPECT_EQ(main.tray().entries()[0].text, ui::Text("STRING_NOTIFYTRAY_OPEN"));
  main.hide();
  EXPECT_TRUE(main.tray().Choose(core::WM_SHOW_LAUNCHER));
  EXPECT_TRUE(main.isVisible());
  main.tray().onClick();  // hosts that send only single clicks
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.tray().Choose(core::WM_EXIT_LAUNCHER));
  EXPECT_TRUE(main.closed());
  EXPECT_EQ(Core().MainWindow(), nullptr);
}

TEST(MainFormTest, ShowWithWParamOneStartsThePipelineOnlyWhenIdle) {
  LauncherScope scope;
  scope.InstallGame(true);
  scope.OpenMain();
  SetPipeline(core::kDownloadFiles, core::kGameMode);
  scope.Notify(core::WM_SHOW_LAUNCHER, 1, 1);
  scope.Settle();
  EXPECT_TRUE(scope.pipelineStarts.empty());
  SetPipeline(core::kEnterGame, core::kGameMode);
  scope.Notify(core::WM_SHOW_LAUNCHER, 1, 1);
  scope.Settle();
  EXPECT_EQ(scope.pipelineStarts, std::vector<std::string>{"1:1"});
}

// --- The game's questions ---

class GameQuestionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_ = std::make_unique<LauncherScope>();
    port_.Start(platform::RuntimePath(platform::kMessagePortName),
                [](platform::ConnectionId from, std::uint32_t message, std::int64_t wParam,
                   std::int64_t lParam) {
                  core::LauncherCore::Instance().DeliverPortMessage(from, message, wParam, lParam);
                });
    Core().AttachMessagePort(&port_);
    scope_->OpenMain();
    ASSERT_TRUE(
        game_.Connect(platform::RuntimePath(platform::kMessagePortName), core::kGameWindowClass));
  }
  void TearDown() override {
    game_.Close();
    Core().AttachMessagePort(nullptr);
    port_.Stop();
    scope_.reset();
  }
  // The worker's news, through the core as the pipeline sends them: the core keeps the
  // pre-download status from them and the window draws them.
  void News(std::uint32_t message, std::int64_t wParam = 0, std::int64_t lParam = 0) {
    Core().NotifyUi(message, wParam, lParam);
    scope_->Settle();
  }
  // The transfer engine's pause news, on the worker thread as its hook runs.
  void EnginePaused(bool paused) {
    kit::PostTask(kit::kWorkerThread, [paused] { Core().OnTransfersPaused(paused); });
    scope_->Settle();
  }
  // Asks as the game does; the answer as "message wParam lParam".
  std::string Ask(std::uint32_t question) {
    game_.Send(question, 0, 0);
    return Next();
  }
  // The next message the game gets.
  std::string Next() {
    for (int i = 0; i < 100; ++i) {
      scope_->Settle();
      std::uint32_t message = 0;
      std::int64_t wParam = 0, lParam = 0;
      if (game_.Receive(message, wParam, lParam, std::chrono::milliseconds(10)))
        return std::to_string(message) + " " + std::to_string(wParam) + " " +
               std::to_string(lParam);
    }
    return "no answer";
  }
  std::unique_ptr<LauncherScope> scope_;
  platform::MessagePortServer port_;
  platform::MessagePortClient game_;
};

TEST_F(GameQuestionsTest, AnswersFollowThePredownloadPage) {
  const std::string status = std::to_string(core::WM_PREDLC_STATUS) + " 0 ";
  const std::string speed = std::to_string(core::WM_PREDLC_SPEED) + " ";
  const std::string progress = std::to_string(core::WM_PREDLC_PROGRESS) + " ";
  EXPECT_EQ(Ask(core::WM_GAME_ASK_PREDLC), status + "0");
  News(core::WM_PREDLC_PAGE, core::kPreDlcPageBefore, 0);
  EXPECT_EQ(Ask(core::WM_GAME_ASK_PREDLC), status + "1");
  EXPECT_EQ(Ask(core::WM_GAME_ASK_SPEED), speed + "0 0");  // the offer page has no figures

  Core().Publish().predownloadStage = core::PreDownloadStage::kDownloading;
  News(core::WM_PREDLC_PAGE, core::kPreDlcPageDownload, core::kPreDlcPageDownloading);
  News(core::WM_DOWNLOAD_PROGRESS, 1000, 250);
  News(core::WM_DOWNLOAD_SPEED, 60, 4096);
  EXPECT_EQ(Ask(core::WM_GAME_ASK_PREDLC), status + "3");
  EXPECT_EQ(Ask(core::WM_GAME_ASK_PROGRESS), progress + "1000 250");
  EXPECT_EQ(Ask(core::WM_GAME_ASK_SPEED), speed + "60 4096");

  // Pausing tells the game 2 at once, resuming 3.
  EnginePaused(true);
  EXPECT_EQ(Next(), status + "2");
  EXPECT_TRUE(Core().Asks().predownloadUserPaused) << "the player's pause, taken over";
  EXPECT_EQ(Ask(core::WM_GAME_ASK_SPEED), speed + "0 0");
  EXPECT_EQ(Ask(core::WM_GAME_ASK_PREDLC), status + "2");
  EnginePaused(false);
  EXPECT_EQ(Next(), status + "3");
  EXPECT_EQ(Ask(core::WM_GAME_ASK_PREDLC), status + "3");

  News(core::WM_PREDLC_PAGE, core::kPreDlcPageFinish, 0);
  EXPECT_EQ(Ask(core::WM_GAME_ASK_PREDLC), status + "4");
}

// The downloader's own pause flag is what the panel reads: a new pipeline state cancels the
// transfers, which clears the flag without a message, and the pre-download that starts again
// downloads and says so, to the player and to the game.
TEST_F(GameQuestionsTest, APauseEndedByACancelIsNotShownLater) {
  const std::string status = std::to_string(core::WM_PREDLC_STATUS) + " 0 ";
  const std::string speed = std::to_string(core::WM_PREDLC_SPEED) + " ";
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  Core().Publish().predownloadStage = core::PreDownloadStage::kDownloading;
  News(core::WM_PREDLC_PAGE, core::kPreDlcPageDownload, core::kPreDlcPageDownloading);
  downloader.TogglePause();  // the player's pause: its message follows
  EnginePaused(true);
  EXPECT_EQ(Next(), status + "2");

  downloader.CancelAll();
  News(core::WM_PREDLC_PAGE, core::kPreDlcPageDownload, core::kPreDlcPageDownloading);
  News(core::WM_DOWNLOAD_SPEED, 60, 4096);
  EXPECT_EQ(Ask(core::WM_GAME_ASK_PREDLC), status + "3");
  EXPECT_EQ(Ask(core::WM_GAME_ASK_SPEED), speed + "60 4096");
  kit::Control* page = scope_->main()->predlcPanel()->ItemAt(core::kPreDlcPageDownload);
  EXPECT_EQ(page->FindByName("text_title")->Text(), ui::Text("STRING_PREDLC_DOWNLOAD"));
}

// While the game runs, the action button raises the game and hides the launcher: no pipeline
// starts, and no second game.
TEST_F(GameQuestionsTest, ActionButtonRaisesTheRunningGame) {
  scope_->InstallGame(true);
  SetPipeline(core::kEnterGame, core::kGameMode);
  scope_->Notify(core::WM_STATE_CHANGED);
  ui::MainForm& main = *scope_->main();
  ASSERT_EQ(main.actionButton()->textId(), "STRING_START_GAME");
  Ask(core::WM_GAME_ASK_PREDLC);  // the game's connection is known before the press
  auto gameLock = platform::FileLock::TryAcquire(platform::RuntimePath(platform::kGameLockName));
  ASSERT_TRUE(gameLock);
  ASSERT_TRUE(main.isVisible());
  ASSERT_TRUE(kit_test::ClickControl(main, "btn_game"));
  EXPECT_EQ(Next(), std::to_string(platform::kRaiseWindowMessage) + " 1 0");
  scope_->Settle();
  EXPECT_TRUE(scope_->pipelineStarts.empty());
  EXPECT_FALSE(main.isVisible());
}

}  // namespace
