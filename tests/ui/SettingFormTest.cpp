// The settings window off screen, on the shipped skin: which key or button closes it with which
// answer and what it keeps, the speed boxes as a player types into them, what a confirm takes
// over (and writes only when something changed), the game folder search, repair and the update
// buttons with the pipeline they start, the pages' enabled states while pipelines run, the
// tabs and the scrolling list, and right to left.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "kit/KitTestSupport.h"
#include "kit/ListBox.h"
#include "kit/Option.h"
#include "kit/RichEdit.h"
#include "kit/WindowMessages.h"
#include "platform/Autostart.h"
#include "platform/UserFolders.h"
#include "support/FaultServer.h"
#include "transfer/HttpDownloader.h"
#include "ui/FolderDialog.h"
#include "ui/SettingForm.h"
#include "ui/SettingPages.h"
#include "ui/UiTestSupport.h"
#include "ui/UiText.h"
#include "util/FileOps.h"

namespace {

using ui_test::LauncherScope;
using ui_test::TextOf;

core::LauncherCore& Core() { return core::LauncherCore::Instance(); }

std::string SettingsFile() { return "save/EnvConfig.json"; }

// The settings window over the main window, laid out; its answers go to `answers`.
ui::SettingForm* OpenSettings(ui::MainForm& main, std::vector<int>* answers = nullptr) {
  auto* form = ui::OpenDialog(new ui::SettingForm, &main, [answers](int answer) {
    if (answers) answers->push_back(answer);
  });
  if (form) form->LayoutNow();
  return form;
}

kit::RichEdit* Box(ui::SettingForm& form, const std::string& name) {
  return dynamic_cast<kit::RichEdit*>(form.FindControl(name));
}

kit::Option* OptionOf(ui::SettingForm& form, const std::string& name) {
  return dynamic_cast<kit::Option*>(form.FindControl(name));
}

// Runs Qt's timers until the page list's animation ended.
void FinishScrolling(ui::SettingForm& form) {
  QElapsedTimer timer;
  timer.start();
  while (form.pageList()->scrollPos() != form.pageList()->scrollTarget() && timer.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// --- Keys and buttons ---

enum class Input { kClick, kEscape, kReturn, kSysClose, kHideLauncher };

struct CloseCase {
  const char* name;
  const char* focus;  // control focused by a click before the input; "" none
  Input input;
  const char* control;        // clicked (kClick)
  bool closes;                // the window closed
  std::optional<int> answer;  // the completion's answer once closed
  int storedSpeed;            // the game download limit in the settings afterwards
};

class SettingKeysTest : public ::testing::TestWithParam<CloseCase> {};

// Before the input the player switched the game limit on and typed 500 into its box (and left
// it), then typed 700 into the box that has the focus when the case names one.
TEST_P(SettingKeysTest, InputClosesWithItsAnswer) {
  const CloseCase& c = GetParam();
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  std::vector<int> answers;
  ui::SettingForm* form = OpenSettings(main, &answers);
  ASSERT_TRUE(form);
  ASSERT_TRUE(kit_test::ClickControl(*form, "option_limit_speed"));
  ASSERT_TRUE(kit_test::ClickControl(*form, "text_speed"));
  for (int i = 0; i < 5; ++i) kit_test::PressKey(*form, Qt::Key_Backspace);
  kit_test::Type(*form, "500");
  form->SetFocusControl(nullptr);
  if (std::string(c.focus) == "predlc_text_speed") {
    ASSERT_TRUE(kit_test::ClickControl(*form, "predlc_option_limit_speed"));
  }
  if (*c.focus) {
    kit::Control* focus = form->FindControl(c.focus);
    ASSERT_TRUE(focus);
    form->SetFocusControl(focus);
    if (auto* box = dynamic_cast<kit::RichEdit*>(focus)) {
      box->SetEditText("");
      kit_test::Type(*form, "700");
    }
  }
  switch (c.input) {
    case Input::kClick:
      ASSERT_TRUE(kit_test::ClickControl(*form, c.control));
      break;
    case Input::kEscape:
      kit_test::PressKey(*form, Qt::Key_Escape);
      break;
    case Input::kReturn:
      kit_test::PressKey(*form, Qt::Key_Return);
      break;
    case Input::kSysClose:
      form->HandleMessage(kit::kWmSysCommand, kit::kScClose, 0);
      break;
    case Input::kHideLauncher:
      main.HandleMessage(core::WM_HIDE_LAUNCHER, 0, 0);
      break;
  }
  EXPECT_EQ(form->closed(), c.closes);
  scope.Settle();
  if (c.closes) {
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(answers, std::vector<int>{*c.answer});
  } else {
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(form->focusedControl()) << "the box was left";
  }
  EXPECT_EQ(Core().User().userSettings.downloadSpeed, c.storedSpeed);
  EXPECT_EQ(Core().User().userSettings.downloadLimit, c.storedSpeed != 4096);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingKeysTest,
    ::testing::Values(
        CloseCase{"Confirm", "", Input::kClick, "btn_confirm", true, 1, 500},
        CloseCase{"Cancel", "", Input::kClick, "btn_cancel", true, 0, 4096},
        CloseCase{"Cross", "", Input::kClick, "btn_close", true, 0, 4096},
        CloseCase{"AltF4", "", Input::kSysClose, "", true, 0, 4096},
        CloseCase{"HiddenLauncher", "", Input::kHideLauncher, "", true, 0, 4096},
        CloseCase{"EscapeWithoutFocus", "", Input::kEscape, "", true, 0, 4096},
        CloseCase{"ReturnWithoutFocus", "", Input::kReturn, "", true, 1, 500},
        // Escape in the game's box only leaves it; the typed 700 is committed by leaving.
        CloseCase{"EscapeInSpeedBox", "text_speed", Input::kEscape, "", false, {}, 4096},
        // Return in the game's box commits the 700 and stays.
        CloseCase{"ReturnInSpeedBox", "text_speed", Input::kReturn, "", false, {}, 4096},
        // The pre-download's box has no such exception.
        CloseCase{"EscapeInPreDownloadBox", "predlc_text_speed", Input::kEscape, "", true, 0, 4096},
        CloseCase{"ReturnInPreDownloadBox", "predlc_text_speed", Input::kReturn, "", true, 1, 500},
        CloseCase{"EscapeOnAnOption", "option_exit", Input::kEscape, "", true, 0, 4096},
        CloseCase{"ReturnOnAnOption", "option_exit", Input::kReturn, "", true, 1, 500},
        // A focused push button takes its own Return.
        CloseCase{"ReturnOnCancel", "btn_cancel", Input::kReturn, "", true, 0, 4096}),
    [](const auto& test) { return std::string(test.param.name); });

// --- The speed boxes ---

struct TypingCase {
  const char* name;
  const char* keys;        // typed one by one; '<' is Backspace
  const char* shownAfter;  // the box's text after each key, ',' between
  const char* commit;      // "leave", "return", "escape" or "" (never committed)
  const char* shownEnd;
  int stored;  // the edited copy's downloadSpeed (4096 before)
};

class SpeedTypingTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(SpeedTypingTest, BoxFollowsTheTyping) {
  const TypingCase& c = GetParam();
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  ui::SettingForm* form = OpenSettings(main);
  ASSERT_TRUE(form);
  ASSERT_TRUE(kit_test::ClickControl(*form, "option_limit_speed"));
  ASSERT_TRUE(kit_test::ClickControl(*form, "text_speed"));
  for (int i = 0; i < 4; ++i) kit_test::PressKey(*form, Qt::Key_Backspace);
  EXPECT_EQ(TextOf(*form, "text_speed"), "");
  std::string seen;
  for (const char* key = c.keys; *key; ++key) {
    if (*key == '<')
      kit_test::PressKey(*form, Qt::Key_Backspace);
    else
      kit_test::Type(*form, QString(QChar(*key)));
    seen += (seen.empty() ? "" : ",") + TextOf(*form, "text_speed");
  }
  EXPECT_EQ(seen, c.shownAfter);
  const std::string commit = c.commit;
  if (commit == "leave")
    ASSERT_TRUE(kit_test::ClickControl(*form, "option_exit"));
  else if (commit == "return")
    kit_test::PressKey(*form, Qt::Key_Return);
  else if (commit == "escape")
    kit_test::PressKey(*form, Qt::Key_Escape);
  EXPECT_EQ(TextOf(*form, "text_speed"), c.shownEnd);
  EXPECT_EQ(form->edited().downloadSpeed, c.stored);
  EXPECT_FALSE(form->closed());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SpeedTypingTest,
    ::testing::Values(
        TypingCase{"FifthDigitCaps", "99999", "9,99,999,9999,10240", "leave", "10240", 10240},
        TypingCase{"AboveByOne", "10241", "1,10,102,1024,10240", "return", "10240", 10240},
        TypingCase{"TooSmallOnLeaving", "50", "5,50", "leave", "100", 100},
        TypingCase{"TooSmallOnEscape", "50", "5,50", "escape", "100", 100},
        TypingCase{"TooSmallOnReturn", "50", "5,50", "return", "100", 100},
        TypingCase{"EmptyOnLeaving", "5<", "5,", "leave", "100", 100},
        TypingCase{"InRange", "2048", "2,20,204,2048", "return", "2048", 2048},
        TypingCase{"LeadingZeros", "0300", "0,03,030,0300", "leave", "300", 300},
        TypingCase{"LettersRefused", "1a2b", "1,1,12,12", "leave", "100", 100},
        TypingCase{"NeverCommitted", "777", "7,77,777", "", "777", 4096}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SpeedRuleTest, TypedAndCommittedValues) {
  struct Case {
    const char* text;
    const char* typed;
    int committed;
  };
  const Case cases[] = {
      {"", "", 100},
      {"0", "0", 100},
      {"99", "99", 100},
      {"100", "100", 100},
      {"10240", "10240", 10240},
      {"10241", "10240", 10240},
      {"2147483647", "10240", 10240},
      // Past 32 bits counts as above the maximum, never as a small wrapped value.
      {"4294967396", "10240", 10240},
      {"99999999999999999999999", "10240", 10240},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::TypedSpeedText(c.text), c.typed) << c.text;
    EXPECT_EQ(ui::CommittedSpeed(c.text), c.committed) << c.text;
  }
}

// Switching the limit off greys the box and keeps its text; confirming stores the limit off
// with the old speed.
TEST(SettingFormTest, NoLimitKeepsTheSpeed) {
  LauncherScope scope;
  Core().User().userSettings.downloadLimit = true;
  Core().User().userSettings.downloadSpeed = 3000;
  ui::MainForm& main = scope.OpenMain();
  ui::SettingForm* form = OpenSettings(main);
  ASSERT_TRUE(form);
  EXPECT_TRUE(Box(*form, "text_speed")->IsEnabled());
  EXPECT_FALSE(Box(*form, "predlc_text_speed")->IsEnabled());
  ASSERT_TRUE(kit_test::ClickControl(*form, "option_nolimit_speed"));
  EXPECT_FALSE(Box(*form, "text_speed")->IsEnabled());
  EXPECT_EQ(TextOf(*form, "text_speed"), "3000");
  form->Confirm();
  EXPECT_FALSE(Core().User().userSettings.downloadLimit);
  EXPECT_EQ(Core().User().userSettings.downloadSpeed, 3000);
}

// --- What a confirm takes over ---

struct Applied {
  int calls = 0;
  std::string autostart, close;
  int download = -1, predownload = -1;
  std::vector<std::pair<bool, int>> limits;
};

void Watch(Applied& applied) {
  Core().Hooks().onSettingsChanged = [&applied](const std::string& autostart,
                                                const std::string& close, int download,
                                                int predownload) {
    ++applied.calls;
    applied.autostart = autostart;
    applied.close = close;
    applied.download = download;
    applied.predownload = predownload;
  };
  Core().Hooks().onSpeedLimitChanged = [&applied](bool game, int limit) {
    applied.limits.emplace_back(game, limit);
  };
}

TEST(SettingFormTest, ConfirmWithoutChangeWritesAndReportsNothing) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  Applied applied;
  Watch(applied);
  util::DeleteFile(SettingsFile());
  ui::SettingForm* form = OpenSettings(main);
  ASSERT_TRUE(form);
  // Options clicked back to where they were are no change.
  ASSERT_TRUE(kit_test::ClickControl(*form, "option_trayicon"));
  ASSERT_TRUE(kit_test::ClickControl(*form, "option_exit"));
  ASSERT_TRUE(kit_test::ClickControl(*form, "btn_confirm"));
  scope.Settle();
  EXPECT_FALSE(util::IsFile(SettingsFile()));
  EXPECT_EQ(applied.calls, 0);
  EXPECT_TRUE(applied.limits.empty());
}

TEST(SettingFormTest, ConfirmTakesOverSavesAndReportsTheChanges) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  Applied applied;
  Watch(applied);
  ui::SettingForm* form = OpenSettings(main);
  ASSERT_TRUE(form);
  ASSERT_TRUE(kit_test::ClickControl(*form, "checkbox_start"));
  ASSERT_TRUE(kit_test::ClickControl(*form, "option_trayicon"));
  ASSERT_TRUE(kit_test::ClickControl(*form, "predlc_option_limit_speed"));
  ASSERT_TRUE(kit_test::ClickControl(*form, "predlc_text_speed"));
  Box(*form, "predlc_text_speed")->SetEditText("");
  kit_test::Type(*form, "800");
  ASSERT_TRUE(kit_test::ClickControl(*form, "btn_confirm"));
  scope.Settle();
  // Saved, with the autostart entry naming this executable.
  const std::string saved = testing_support::ReadText(SettingsFile());
  EXPECT_NE(saved.find("\"predlcSpeed\" : 800"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"automaticStart\" : true"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"closeToHide\" : true"), std::string::npos) << saved;
  EXPECT_NE(platform::ReadAutostart("VNTLauncher").find(platform::ExecutablePath()),
            std::string::npos)
      << platform::ReadAutostart("VNTLauncher");
  EXPECT_EQ(applied.calls, 1);
  EXPECT_EQ(applied.autostart, "1");
  EXPECT_EQ(applied.close, "1");
  EXPECT_EQ(applied.download, 0);
  EXPECT_EQ(applied.predownload, 800);
  EXPECT_EQ(applied.limits, (std::vector<std::pair<bool, int>>{{false, 800}}));

  // Autostart off again removes the entry; the close answer "exit" reports 2.
  form = OpenSettings(main);
  ASSERT_TRUE(form);
  EXPECT_TRUE(OptionOf(*form, "checkbox_start")->selected());
  ASSERT_TRUE(kit_test::ClickControl(*form, "checkbox_start"));
  ASSERT_TRUE(kit_test::ClickControl(*form, "option_exit"));
  ASSERT_TRUE(kit_test::ClickControl(*form, "btn_confirm"));
  scope.Settle();
  EXPECT_EQ(platform::ReadAutostart("VNTLauncher"), "");
  EXPECT_EQ(applied.calls, 2);
  EXPECT_EQ(applied.autostart, "0");
  EXPECT_EQ(applied.close, "2");
}

// --- Game resources ---

TEST(SettingFormTest, GameFolderSearchTakesOnlyAFolderWithTheGame) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  ui::SettingForm* form = OpenSettings(main);
  ASSERT_TRUE(form);
  form->SelectTab(1);
  FinishScrolling(*form);
  const std::string empty = scope.folder() / "empty";
  const std::string found = scope.folder() / "found";
  util::CreateFolderTree(empty);
  util::CreateFolderTree(found);
  testing_support::WriteText(found + "/TALO.exe", "game");
  std::string answer;
  std::string title;
  ui::SetFolderDialogForTesting(
      [&answer, &title](const std::string& shownTitle, ui::FolderDialogCompletion completion) {
        title = shownTitle;
        completion(answer.empty() ? 0 : 1, answer);
      });
  const std::string before = Core().User().userSettings.gamePath;

  // Cancelled: nothing happens.
  ASSERT_TRUE(kit_test::ClickControl(*form, "btn_find_game"));
  scope.Settle();
  EXPECT_EQ(title, ui::Text("STRING_SELECT_PATH"));
  EXPECT_EQ(Core().User().userSettings.gamePath, before);
  EXPECT_FALSE(ui_test::FindWindow(ui::kMsgBoxClass));

  // A folder without the game: the message box over the settings window, nothing changed.
  answer = empty;
  ASSERT_TRUE(kit_test::ClickControl(*form, "btn_find_game"));
  scope.Settle();
  kit::WindowBase* box = ui_test::FindWindow(ui::kMsgBoxClass);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->owner(), form);
  EXPECT_EQ(TextOf(*box, "content"), ui::Text("STRING_ERROR_INVALID_GAME_PATH"));
  EXPECT_EQ(Core().User().userSettings.gamePath, before);
  EXPECT_EQ(TextOf(*form, "text_game_path"), before);
  box->Close(0);
  scope.Settle();

  // The game's folder: shown, saved at once, and kept though the window is then cancelled.
  answer = found;
  ASSERT_TRUE(kit_test::ClickControl(*form, "btn_find_game"));
  scope.Settle();
  EXPECT_EQ(TextOf(*form, "text_game_path"), found);
  EXPECT_EQ(Core().User().userSettings.gamePath, found);
  EXPECT_EQ(Core().GamePath(), found);
  EXPECT_NE(testing_support::ReadText(SettingsFile()).find(found), std::string::npos);
  ASSERT_TRUE(kit_test::ClickControl(*form, "btn_cancel"));
  scope.Settle();
  EXPECT_EQ(Core().User().userSettings.gamePath, found);
  ui::SetFolderDialogForTesting(nullptr);
}

// Each action of the resource and version sections closes the window as a cancel (general
// edits dropped), starts its pipeline and reports itself; repair first deletes what forces a
// full check.
TEST(SettingFormTest, RepairAndUpdatesStartTheirPipelines) {
  struct Case {
    const char* button;
    const char* started;  // mode:play
    const char* detail;   // detail event sent at once; "" none
    const char* click;    // ui click queued for the ready state; "" none
  };
  for (const Case& c :
       {Case{"btn_repair_game", "1:0", "", "click_repair"},
        Case{"btn_game_update", "1:0", "20", ""}, Case{"btn_launcher_update", "0:0", "21", ""}}) {
    testing_support::FaultServer tracker;
    LauncherScope scope;
    transfer::DownloaderSettings tracking;
    tracking.trackUrl = "http://127.0.0.1:" + std::to_string(tracker.port()) + "/track";
    transfer::HttpDownloader::Instance().InitializeDownloader(tracking, {});
    core::QueuedReports().Clear();
    const auto& queue = core::QueuedReports().Bodies();
    scope.InstallGame(true);
    testing_support::WriteText(scope.gamePath() + "/version_map.txt", "{}");
    ui::MainForm& main = scope.OpenMain();
    std::vector<int> answers;
    ui::SettingForm* form = OpenSettings(main, &answers);
    ASSERT_TRUE(form);
    ASSERT_TRUE(kit_test::ClickControl(*form, "checkbox_start"));  // an edit to drop
    form->SelectTab(std::string(c.button) == "btn_repair_game" ? 1 : 2);
    FinishScrolling(*form);
    const auto sentBefore = tracker.TrackedBodies().size();
    ASSERT_TRUE(kit_test::ClickControl(*form, c.button)) << c.button;
    EXPECT_TRUE(form->closed()) << c.button;
    scope.Settle();
    EXPECT_EQ(answers, std::vector<int>{0}) << c.button;
    EXPECT_FALSE(Core().User().userSettings.automaticStart) << c.button;
    EXPECT_EQ(scope.pipelineStarts, std::vector<std::string>{c.started}) << c.button;
    EXPECT_EQ(util::IsFile(scope.gamePath() + "/version_map.txt"),
              std::string(c.button) != "btn_repair_game")
        << c.button;
    const auto sent = tracker.TrackedBodies();
    if (*c.detail) {
      ASSERT_EQ(sent.size(), sentBefore + 1) << c.button;
      EXPECT_NE(sent.back().find(std::string("\"") + c.detail + "\""), std::string::npos)
          << sent.back();
    } else {
      EXPECT_EQ(sent.size(), sentBefore) << c.button;
    }
    if (*c.click) {
      ASSERT_EQ(queue.size(), 1u) << c.button;
      EXPECT_NE(queue[0].find("\"setting_button\""), std::string::npos) << queue[0];
      EXPECT_NE(queue[0].find(std::string("\"") + c.click + "\""), std::string::npos) << queue[0];
    } else {
      EXPECT_TRUE(queue.empty()) << c.button;
    }
  }
}

// The search, repair and update buttons while pipelines run.
TEST(SettingFormTest, ButtonsFollowThePipeline) {
  struct Case {
    int kind;
    int mode;
    bool find, repairAndUpdates;
  };
  const Case cases[] = {
      {core::kNoState, core::kGameMode, true, true},
      {core::kEnterGame, core::kGameMode, true, true},
      {core::kPrepare, core::kGameMode, false, false},
      {core::kDownloadFiles, core::kGameMode, false, false},
      {core::kApplyUpdate, core::kGameMode, false, false},
      // The launcher updating itself: only the search stays.
      {core::kDownloadFiles, core::kLauncherMode, true, false},
      {core::kPrepare, core::kLauncherMode, true, false},
  };
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  ui::SettingForm* form = OpenSettings(main);
  ASSERT_TRUE(form);
  for (const Case& c : cases) {
    Core().Publish().currentKind = c.kind;
    Core().Publish().currentMode = c.mode;
    main.HandleMessage(core::WM_STATE_CHANGED, 0, 0);
    EXPECT_EQ(form->FindControl("btn_find_game")->IsEnabled(), c.find) << c.kind << "/" << c.mode;
    for (const char* name : {"btn_repair_game", "btn_game_update", "btn_launcher_update"})
      EXPECT_EQ(form->FindControl(name)->IsEnabled(), c.repairAndUpdates)
          << name << " " << c.kind << "/" << c.mode;
  }
}

// The versions show when the window opens and follow a state change.
TEST(SettingFormTest, VersionsShowAtOnceAndFollowStateChanges) {
  LauncherScope scope;
  Core().Publish().localLauncherVersion = "1.2.3";
  Core().Publish().displayGameVersion = "4.5.6";
  ui::MainForm& main = scope.OpenMain();
  ui::SettingForm* form = OpenSettings(main);
  ASSERT_TRUE(form);
  EXPECT_EQ(TextOf(*form, "label_launcher_version"),
            ui::FormatKey("STRING_VERSION_LABEL", {"1.2.3"}));
  EXPECT_EQ(TextOf(*form, "label_game_version"), ui::FormatKey("STRING_VERSION_LABEL", {"4.5.6"}));
  Core().Publish().displayGameVersion = "4.5.7";
  main.HandleMessage(core::WM_STATE_CHANGED, 0, 0);
  EXPECT_EQ(TextOf(*form, "label_game_version"), ui::FormatKey("STRING_VERSION_LABEL", {"4.5.7"}));
}

// --- Tabs and the scrolling list ---

TEST(SettingFormTest, TabsScrollToTheirSectionsAndScrollingMarksTheTab) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  ui::SettingForm* form = OpenSettings(main);
  ASSERT_TRUE(form);
  kit::ListBox* pages = form->pageList();
  const auto marked = [form] {
    std::string marks;
    for (int i = 0; i < ui::SettingForm::kTabCount; ++i) {
      auto* label = dynamic_cast<ui::SettingComponents::TabLabel*>(form->tabList()->ItemAt(i));
      marks += label->selected() && !label->tabName()->enabled() ? "x" : ".";
    }
    return marks;
  };
  EXPECT_EQ(form->selectedTab(), 0);
  EXPECT_EQ(marked(), "x..");
  // Every section, the last too, can come to the top of the view.
  for (const int tab : {2, 1, 0, 2}) {
    kit::Control* label = form->tabList()->ItemAt(tab);
    kit_test::Click(*form, label->rect().center());
    EXPECT_EQ(marked(), std::string(tab, '.') + "x" + std::string(2 - tab, '.'));
    FinishScrolling(*form);
    EXPECT_EQ(pages->scrollPos(), pages->ItemOffset(tab)) << tab;
    // The jump kept the tab chosen though it passed the sections between.
    EXPECT_EQ(form->selectedTab(), tab);
  }
  // The wheel: the last section whose top passed the view's top is marked.
  pages->SetScrollPos(0, false);
  EXPECT_EQ(marked(), "x..");
  int previous = 0;
  while (pages->scrollPos() < pages->scrollRange()) {
    pages->Wheel(-120);
    int expected = 0;
    for (int i = 0; i < 3; ++i) {
      if (pages->ItemOffset(i) <= pages->scrollPos()) expected = i;
    }
    EXPECT_EQ(form->selectedTab(), expected) << pages->scrollPos();
    EXPECT_GE(form->selectedTab(), previous);
    previous = form->selectedTab();
  }
  EXPECT_EQ(marked(), "..x");
}

// Tab moves the focus in reading order through all three sections, each control named for
// screen readers, and the list follows it; the arrows move within a radio group and between the
// tabs.
TEST(SettingFormTest, KeyboardReachesEveryControl) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  ui::SettingForm* form = OpenSettings(main);
  ASSERT_TRUE(form);
  std::vector<std::string> order;
  for (int i = 0; i < 40; ++i) {
    kit_test::PressKey(*form, Qt::Key_Tab);
    kit::Control* focused = form->focusedControl();
    ASSERT_TRUE(focused);
    if (!order.empty() && focused->name() == order.front()) break;
    order.push_back(focused->name());
    // Screen readers can name it.
    EXPECT_FALSE(focused->AccessibleName().empty()) << focused->name();
    // The focused control is in view.
    FinishScrolling(*form);
    const QRect view = form->pageList()->rect();
    bool inPages = false;
    for (kit::Control* c = focused->parent(); c; c = c->parent()) inPages |= c == form->pageList();
    if (inPages) {
      EXPECT_TRUE(view.contains(focused->rect())) << focused->name();
    }
  }
  const std::vector<std::string> expected = {"btn_close",
                                             "0",
                                             "1",
                                             "2",
                                             "checkbox_start",
                                             "option_trayicon",
                                             "option_exit",
                                             "option_nolimit_speed",
                                             "option_limit_speed",
                                             "predlc_option_nolimit_speed",
                                             "predlc_option_limit_speed",
                                             "btn_find_game",
                                             "btn_repair_game",
                                             "btn_launcher_update",
                                             "btn_game_update",
                                             "btn_agreement",
                                             "btn_privacy",
                                             "btn_cancel",
                                             "btn_confirm"};
  EXPECT_EQ(order, expected);
  // Down on the first tab shows the second section.
  form->SetFocusControl(form->tabList()->ItemAt(0), true);
  kit_test::PressKey(*form, Qt::Key_Down);
  EXPECT_EQ(form->selectedTab(), 1);
  EXPECT_EQ(form->focusedControl(), form->tabList()->ItemAt(1));
  // Down in the close group selects the other answer.
  form->SetFocusControl(form->FindControl("option_trayicon"), true);
  kit_test::PressKey(*form, Qt::Key_Down);
  EXPECT_TRUE(OptionOf(*form, "option_exit")->selected());
  EXPECT_FALSE(form->edited().closeToHide);
}

// A control the focus reached while scrolled out of the list's view gets its frame only where
// it shows: nothing is drawn over the rest of the window (a frame left over the title bar).
TEST(SettingFormTest, FocusFrameStaysInsideTheList) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  ui::SettingForm* form = OpenSettings(main);
  ASSERT_TRUE(form);
  // The check box just above the view, under the window's caption.
  kit::Control* check = form->FindControl("checkbox_start");
  form->pageList()->SetScrollPos(check->rect().bottom() - form->pageList()->ViewRect().top() + 20,
                                 false);
  ASSERT_LT(check->rect().bottom(), form->pageList()->ViewRect().top());
  ASSERT_GT(check->rect().top(), form->ClientRect().top());
  const QImage before = form->RenderToImage(1);
  form->SetFocusControl(check, true);
  const QImage after = form->RenderToImage(1);
  const QRect list = form->pageList()->rect();
  int changed = 0;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      if (!list.contains(x, y) && before.pixel(x, y) != after.pixel(x, y)) ++changed;
    }
  }
  EXPECT_EQ(changed, 0);
}

// Without a notification area "hide" is a minimise, and the option says so.
TEST(SettingFormTest, CloseOptionNamesTheMinimiseWithoutATray) {
  for (const int tray : {1, 0}) {
    LauncherScope scope;
    ui::MainForm::SetTrayAvailableForTesting(tray);
    ui::MainForm& main = scope.OpenMain();
    ui::SettingForm* form = OpenSettings(main);
    ASSERT_TRUE(form);
    EXPECT_EQ(TextOf(*form, "option_trayicon"),
              ui::Text(tray ? "STRING_SHUT_OPTION_TRAYICON" : "STRING_SHUT_OPTION_MINIMIZE"));
  }
}

// The gear opens one settings window; a second click does not open another.
TEST(SettingFormTest, GearOpensOneWindow) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  main.LayoutNow();
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(kit_test::ClickControl(main, "btn_settings"));
  kit::WindowBase* form = ui_test::FindWindow(ui::kSettingFormClass);
  ASSERT_TRUE(form);
  form->RenderToImage(1);
  std::printf("settings window built and drawn %lld ms after the click\n",
              static_cast<long long>(timer.elapsed()));
  scope.Settle();
  EXPECT_FALSE(main.isEnabled());
  EXPECT_EQ(dynamic_cast<ui::MainForm*>(form->owner()), &main);
  auto* settings = dynamic_cast<ui::SettingForm*>(form);
  ASSERT_TRUE(settings);
  EXPECT_EQ(main.OpenSettings(), settings);
}

// Right to left the tabs stand at the right of the sections, and a row reads from the right.
TEST(SettingFormTest, ArabicReadsFromTheRight) {
  LauncherScope scope("ar");
  ui::MainForm& main = scope.OpenMain();
  ui::SettingForm* form = OpenSettings(main);
  ASSERT_TRUE(form);
  EXPECT_GT(form->tabList()->rect().left(), form->pageList()->rect().right());
  // The search button left of the folder, the limit option right of its box.
  EXPECT_LT(form->FindControl("btn_find_game")->rect().right(),
            form->FindControl("text_game_path")->rect().left());
  EXPECT_GT(form->FindControl("option_nolimit_speed")->rect().left(),
            form->FindControl("text_speed")->rect().right());
  ui_test::Snapshot(*form, "settings_ar");
}

}  // namespace
