// The dialogs: every key and button with the answer it gives, message boxes built from keys
// or plain texts, the install location with its free space, the pre-download confirmation in
// a right-to-left language, and the popup's placement. Off screen, with the shipped skins.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QEvent>
#include <optional>

#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "data/UserSettings.h"
#include "kit/KitTestSupport.h"
#include "kit/Skin.h"
#include "kit/WindowMessages.h"
#include "pipeline/ExceptionState.h"
#include "pipeline/SpacePlan.h"
#include "transfer/HttpDownloader.h"
#include "ui/FolderDialog.h"
#include "ui/MsgBox.h"
#include "ui/OptionsBox.h"
#include "ui/PreDlcForm.h"
#include "ui/PreDlcPopupForm.h"
#include "ui/SetupPathForm.h"
#include "ui/UiTestSupport.h"
#include "ui/UiText.h"
#include "util/FileOps.h"

namespace {

using ui_test::LauncherScope;
using ui_test::TextOf;

core::LauncherCore& Core() { return core::LauncherCore::Instance(); }

enum class Input { kClick, kKey, kSysClose };

struct KeyCase {
  const char* name;
  const char* dialog;  // class name
  Input input;
  const char* control;        // clicked control (kClick)
  int key;                    // virtual key (kKey)
  std::optional<int> answer;  // nullopt: closed without calling the completion
};

// Opens the dialog of `className` over the main window; its answers go to `answers`.
kit::WindowBase* OpenDialogOf(const std::string& className, ui::MainForm& main,
                              std::vector<int>& answers) {
  auto record = [&answers](int answer) { answers.push_back(answer); };
  if (className == ui::kMsgBoxClass) {
    core::MessageBoxRequest request;
    request.owner = &main;
    request.title = "STRING_NOTICE";
    request.text = "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD";
    request.cancelButton = "STRING_CANCEL";
    request.confirmButton = "STRING_CONFIRM";
    request.completion = record;
    return ui::MsgBox::Show(std::move(request));
  }
  if (className == ui::kOptionsBoxClass) {
    ui::OptionsRequest request{"STRING_SHUT_OPTION_NOTICE",
                               "shutdown_options",
                               {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                               0,
                               "STRING_CONFIRM"};
    return ui::OpenDialog(new ui::OptionsBox(request), &main, record);
  }
  if (className == ui::kPreDlcFormClass) return ui::OpenDialog(new ui::PreDlcForm, &main, record);
  return ui::OpenDialog(new ui::SetupPathForm, &main, record);
}

class DialogKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DialogKeysTest, InputGivesAnswer) {
  const KeyCase& c = GetParam();
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  std::vector<int> answers;
  kit::WindowBase* dialog = OpenDialogOf(c.dialog, main, answers);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(main.isEnabled());  // modal
  switch (c.input) {
    case Input::kClick:
      ASSERT_TRUE(kit_test::ClickControl(*dialog, c.control));
      break;
    case Input::kKey:
      dialog->HandleMessage(kit::kWmKeyDown, c.key, 0);
      break;
    case Input::kSysClose:
      dialog->HandleMessage(kit::kWmSysCommand, kit::kScClose, 0);
      break;
  }
  EXPECT_TRUE(dialog->closed());
  EXPECT_TRUE(main.isEnabled());
  // The completion runs in a later task, never inside the click.
  EXPECT_TRUE(answers.empty());
  scope.Settle();
  if (c.answer)
    EXPECT_EQ(answers, std::vector<int>{*c.answer});
  else
    EXPECT_TRUE(answers.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogKeysTest,
    ::testing::Values(
        KeyCase{"MsgBoxYes", ui::kMsgBoxClass, Input::kClick, "btn_yes", 0, 1},
        KeyCase{"MsgBoxNo", ui::kMsgBoxClass, Input::kClick, "btn_no", 0, 0},
        KeyCase{"MsgBoxCross", ui::kMsgBoxClass, Input::kClick, "btn_close", 0, 0},
        KeyCase{"MsgBoxEscape", ui::kMsgBoxClass, Input::kKey, "", kit::kVkEscape, 0},
        KeyCase{"MsgBoxAltF4", ui::kMsgBoxClass, Input::kSysClose, "", 0, 0},
        KeyCase{"OptionsOk", ui::kOptionsBoxClass, Input::kClick, "btn_ok", 0, 0},
        KeyCase{"OptionsAltF4", ui::kOptionsBoxClass, Input::kSysClose, "", 0, 0},
        KeyCase{"OptionsCross", ui::kOptionsBoxClass, Input::kClick, "btn_close", 0, std::nullopt},
        KeyCase{"OptionsEscape", ui::kOptionsBoxClass, Input::kKey, "", kit::kVkEscape,
                std::nullopt},
        KeyCase{"PreDlcConfirm", ui::kPreDlcFormClass, Input::kClick, "btn_confirm", 0, 1},
        KeyCase{"PreDlcReturn", ui::kPreDlcFormClass, Input::kKey, "", kit::kVkReturn, 1},
        KeyCase{"PreDlcCancel", ui::kPreDlcFormClass, Input::kClick, "btn_cancel", 0, 0},
        KeyCase{"PreDlcCross", ui::kPreDlcFormClass, Input::kClick, "btn_close", 0, 0},
        KeyCase{"PreDlcEscape", ui::kPreDlcFormClass, Input::kKey, "", kit::kVkEscape, 0},
        KeyCase{"PreDlcAltF4", ui::kPreDlcFormClass, Input::kSysClose, "", 0, 0},
        KeyCase{"SetupOk", ui::kSetupPathFormClass, Input::kClick, "btn_ok", 0, 1},
        KeyCase{"SetupReturn", ui::kSetupPathFormClass, Input::kKey, "", kit::kVkReturn, 1},
        KeyCase{"SetupCross", ui::kSetupPathFormClass, Input::kClick, "btn_close", 0, 0},
        KeyCase{"SetupEscape", ui::kSetupPathFormClass, Input::kKey, "", kit::kVkEscape, 0},
        KeyCase{"SetupAltF4", ui::kSetupPathFormClass, Input::kSysClose, "", 0, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Screen readers and window lists name a dialog by its title text, in the player's language;
// tools find it by its class, the X11 window role.
TEST(DialogTitleTest, TitleIsTheTitleTextAndTheRoleTheClass) {
  const struct {
    const char* dialog;
    const char* titleKey;
  } cases[] = {
      {ui::kMsgBoxClass, "STRING_NOTICE"},
      {ui::kOptionsBoxClass, "STRING_SHUT_OPTION_NOTICE"},
      {ui::kPreDlcFormClass, "STRING_PREDLC_WND_TITLE"},
      {ui::kSetupPathFormClass, "STRING_INSTALL_GAME"},
  };
  for (const char* language : {"en", "ja"}) {
    LauncherScope scope(language);
    ui::MainForm& main = scope.OpenMain();
    EXPECT_EQ(main.windowTitle().toStdString(), ui::Text("STRING_GAME_TITLE"));
    EXPECT_EQ(main.windowRole().toStdString(), ui::kMainFormClass);
    for (const auto& c : cases) {
      std::vector<int> answers;
      kit::WindowBase* dialog = OpenDialogOf(c.dialog, main, answers);
      ASSERT_TRUE(dialog) << c.dialog;
      const std::string title = ui::Text(c.titleKey);
      ASSERT_FALSE(title.empty()) << c.titleKey;
      EXPECT_EQ(dialog->windowTitle().toStdString(), title) << c.dialog << " " << language;
      EXPECT_EQ(
          QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name).toStdString(),
          title)
          << c.dialog;
      EXPECT_EQ(dialog->windowRole().toStdString(), c.dialog);
      dialog->HandleMessage(kit::kWmKeyDown, kit::kVkEscape, 0);
      scope.Settle();
    }
  }
}

TEST(OptionsBoxTest, ChosenOptionIsTheAnswer) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  std::vector<int> answers;
  kit::WindowBase* dialog = OpenDialogOf(ui::kOptionsBoxClass, main, answers);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(TextOf(*dialog, "1"), ui::Text("STRING_SHUT_OPTION_EXIT"));
  ASSERT_TRUE(kit_test::ClickControl(*dialog, "1"));
  dialog->HandleMessage(kit::kWmSysCommand, kit::kScClose, 0);
  scope.Settle();
  EXPECT_EQ(answers, std::vector<int>{1});
}

// In Arabic the options stand at the right edge with their marks on the right, their texts'
// padding swapped to the left.
TEST(OptionsBoxTest, ArabicPutsTheOptionsAtTheRight) {
  for (const auto& [language, right] :
       std::vector<std::pair<std::string, bool>>{{"en", false}, {"ar", true}}) {
    LauncherScope scope(language);
    ui::MainForm& main = scope.OpenMain();
    std::vector<int> answers;
    kit::WindowBase* dialog = OpenDialogOf(ui::kOptionsBoxClass, main, answers);
    ASSERT_TRUE(dialog);
    dialog->LayoutNow();
    const QRect list = dialog->FindControl("option_vlist")->rect();
    kit::Control* option = dialog->FindControl("0");
    EXPECT_EQ(option->rect().center().x() > list.center().x(), right) << language;
    EXPECT_EQ(option->textPadding().right() > option->textPadding().left(), right) << language;
  }
}

TEST(MsgBoxTest, ButtonsFromKeysOrPlainTexts) {
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  struct Case {
    const char* cancel;
    const char* confirm;
    std::string shownNo, shownYes;
    bool noVisible;
    const char* focused;
  };
  for (const Case& c :
       {Case{"", "STRING_CONFIRM", "", ui::Text("STRING_CONFIRM"), false, "btn_yes"},
        Case{"", "Try later", "", "Try later", false, "btn_yes"},
        Case{"STRING_CANCEL", "STRING_CONFIRM", ui::Text("STRING_CANCEL"),
             ui::Text("STRING_CONFIRM"), true, "btn_yes"}}) {
    core::MessageBoxRequest request;
    request.title = "Plain title";
    request.text = "STRING_ERROR_DLC_OCCUPIED";
    request.cancelButton = c.cancel;
    request.confirmButton = c.confirm;
    ui::MsgBox* box = ui::MsgBox::Show(request);  // no owner: the main window
    ASSERT_TRUE(box);
    EXPECT_EQ(box->owner(), &main);
    EXPECT_EQ(TextOf(*box, "title"), "Plain title");
    EXPECT_EQ(TextOf(*box, "content"), ui::Text("STRING_ERROR_DLC_OCCUPIED"));
    EXPECT_EQ(TextOf(*box, "btn_yes"), c.shownYes);
    EXPECT_EQ(box->FindControl("btn_no")->visible(), c.noVisible);
    ASSERT_TRUE(box->focusedControl());
    EXPECT_EQ(box->focusedControl()->name(), c.focused);
    box->Close(0);
    scope.Settle();
  }
}

// A failed update offers Retry beside Cancel in every language: a table that lacks a button's
// text, or leaves it empty, shows the English one instead of losing the choice.
TEST(MsgBoxTest, TheErrorBoxOffersBothChoicesInEveryLanguage) {
  for (const char* language : data::kLanguageCodes) {
    LauncherScope scope(language);
    scope.OpenMain();
    core::MessageBoxRequest request;
    request.title = "STRING_ERROR_NOTICE";
    request.text = "STRING_ERROR_UPDATE";
    request.cancelButton = "STRING_CANCEL";
    request.confirmButton = "STRING_ERROR_RETRY";
    ui::MsgBox* box = ui::MsgBox::Show(request);
    ASSERT_TRUE(box) << language;
    for (const char* button : {"btn_yes", "btn_no"}) {
      EXPECT_TRUE(box->FindControl(button)->visible()) << language << " " << button;
      EXPECT_FALSE(TextOf(*box, button).empty()) << language << " " << button;
    }
    box->Close(0);
    scope.Settle();
  }
}

// Counts the paints a window receives.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

// A dialog that dims the main window draws it beneath itself where no compositor shows it
// through; it is drawn again as the main window changes, so a download's progress goes on
// under a question instead of standing still at the figure it had when the question came.
TEST(MsgBoxTest, TheDimmedWindowBelowKeepsChanging) {
  kit::WindowBase::SetTranslucencyAvailable(false);  // a plain X server
  LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  Core().Publish().currentKind = core::kDownloadFiles;
  Core().Publish().currentMode = core::kGameMode;
  scope.Notify(core::WM_STATE_CHANGED);
  scope.Notify(core::WM_DOWNLOAD_PROGRESS, 100, 61);
  core::MessageBoxRequest request;
  request.title = "STRING_NOTICE";
  request.text = "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD";
  request.confirmButton = "STRING_CONFIRM";
  ui::MsgBox* box = ui::MsgBox::Show(request);
  ASSERT_TRUE(box);
  ASSERT_TRUE(box->DrawsOwnerBelow());
  scope.Settle();
  PaintCounter counter;
  box->installEventFilter(&counter);
  scope.Notify(core::WM_DOWNLOAD_PROGRESS, 100, 78);
  scope.Settle();
  EXPECT_GT(counter.paints, 0);
  EXPECT_TRUE(main.isVisible());
  box->Close(0);
  scope.Settle();
  kit::WindowBase::SetTranslucencyAvailable(true);  // as the off-screen platform has it
}

// The error box of a plan that does not fit, with the English skin: the language's lead and
// the folder with both figures, no code of the write path.
TEST(MsgBoxTest, DiskSpaceErrorSaysFolderNeededAndFree) {
  LauncherScope scope("en");
  scope.OpenMain();
  // The worker's texts come from the skin's language table, as the launcher connects them.
  Core().Hooks().languageTable = [](const std::string& key) { return ui::Text(key); };
  pipeline::FileSystemNeed need;
  need.folder = "/games/Vantora Game";
  need.space.ok = true;
  need.space.freeBytes = 3ull << 20;
  need.bytes = 5ll << 20;
  core::MessageBoxRequest request;
  request.title = "STRING_ERROR_NOTICE";
  request.text = pipeline::ErrorBoxText(pipeline::DiskSpaceText(need), "");
  request.cancelButton = "STRING_CANCEL";
  request.confirmButton = "STRING_ERROR_RETRY";
  ui::MsgBox* box = ui::MsgBox::Show(request);
  ASSERT_TRUE(box);
  EXPECT_EQ(TextOf(*box, "content"),
            "Update error. Please try again.:Not enough disk space in /games/Vantora Game: "
            "5.00M needed, 3.00M free.");
  box->Close(0);
  scope.Settle();
}

TEST(MsgBoxTest, WithoutAnyWindowTheRequestIsDropped) {
  LauncherScope scope;
  core::MessageBoxRequest request;
  bool called = false;
  request.confirmButton = "STRING_CONFIRM";
  request.completion = [&called](int) { called = true; };
  EXPECT_EQ(ui::MsgBox::Show(request), nullptr);
  scope.Settle();
  EXPECT_FALSE(called);
}

// --- Install location ---

class SetupPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_ = std::make_unique<LauncherScope>();
    ui::SetDiskSpaceQueryForTesting([this](const std::string& path) {
      queried_.push_back(path);
      util::DiskSpace space;
      space.ok = freeBytes_ >= 0;
      space.freeBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(freeBytes_, 0));
      return space;
    });
    ui::SetFolderDialogForTesting([this](const std::string&, ui::FolderDialogCompletion done) {
      done(chosen_.empty() ? 0 : 1, chosen_);
    });
    main_ = &scope_->OpenMain();
  }
  void TearDown() override {
    ui::SetDiskSpaceQueryForTesting(nullptr);
    ui::SetFolderDialogForTesting(nullptr);
    scope_.reset();
  }
  ui::SetupPathForm* Open() {
    return ui::OpenDialog(new ui::SetupPathForm, main_, [this](int a) { answers_.push_back(a); });
  }
  std::unique_ptr<LauncherScope> scope_;
  ui::MainForm* main_ = nullptr;
  std::int64_t freeBytes_ = 20ll << 30;
  std::string chosen_;
  std::vector<std::string> queried_;
  std::vector<int> answers_;
};

TEST_F(SetupPathTest, FreeSpaceTurnsRedBelowEightGiB) {
  for (const auto& [bytes, colour] : std::vector<std::pair<std::int64_t, std::string>>{
           {8589934591, "red"}, {8589934592, "graya2"}}) {
    freeBytes_ = bytes;
    ui::SetupPathForm* form = Open();
    ASSERT_TRUE(form);
    EXPECT_EQ(TextOf(*form, "lable_need_space"), "Required disk space:  8.00G");
    EXPECT_EQ(TextOf(*form, "lable_free_space"),
              "Available disk space: " + ui::FormatByteSize(static_cast<std::uint64_t>(bytes)));
    EXPECT_EQ(form->freeSpaceColour(), colour) << bytes;
    form->Close(0);
    scope_->Settle();
  }
}

// Once an update was planned its figure replaces the 8 GiB, for the text and the colour.
TEST_F(SetupPathTest, PlannedUpdateFigureReplacesEightGiB) {
  Core().Publish().plannedUpdateBytes = 3ll << 30;
  for (const auto& [bytes, colour] : std::vector<std::pair<std::int64_t, std::string>>{
           {(3ll << 30) - 1, "red"}, {4ll << 30, "graya2"}}) {
    freeBytes_ = bytes;
    ui::SetupPathForm* form = Open();
    ASSERT_TRUE(form);
    EXPECT_EQ(TextOf(*form, "lable_need_space"), "Required disk space:  3.00G");
    EXPECT_EQ(form->freeSpaceColour(), colour) << bytes;
    form->Close(0);
    scope_->Settle();
  }
  Core().Publish().plannedUpdateBytes = -1;
}

TEST_F(SetupPathTest, ChosenFolderGetsTheGameFolderAppended) {
  for (const auto& [chosen, expected] : std::vector<std::pair<std::string, std::string>>{
           {"/", "/Vantora Game"},
           {"/mnt/games", "/mnt/games/Vantora Game"},
           {"/mnt/games/", "/mnt/games/Vantora Game"}}) {
    chosen_ = chosen;
    ui::SetupPathForm* form = Open();
    ASSERT_TRUE(kit_test::ClickControl(*form, "btn_change"));
    EXPECT_EQ(TextOf(*form, "text_set_path"), expected);
    EXPECT_EQ(Core().User().userSettings.gamePath, expected);
    EXPECT_EQ(Core().GamePath(), expected);
    form->Close(0);
    scope_->Settle();
  }
}

TEST_F(SetupPathTest, UnqueryableDriveShowsAnErrorAndKeepsTheFolder) {
  const std::string before = Core().User().userSettings.gamePath;
  ui::SetupPathForm* form = Open();
  freeBytes_ = -1;
  chosen_ = "/nowhere";
  ASSERT_TRUE(kit_test::ClickControl(*form, "btn_change"));
  scope_->Settle();
  EXPECT_EQ(Core().User().userSettings.gamePath, before);
  EXPECT_EQ(TextOf(*form, "text_set_path"), before);
  kit::WindowBase* box = ui_test::FindWindow(ui::kMsgBoxClass);
  ASSERT_TRUE(box);
  EXPECT_EQ(TextOf(*box, "content"), ui::Text("STRING_ERROR_INVALID_DISKSPACE"));
  EXPECT_FALSE(box->FindControl("btn_no")->visible());
}

// The words beside the folder icon look like a link and open the dialog as the icon does.
TEST_F(SetupPathTest, TheWordsBesideTheIconOpenItToo) {
  scope_->InstallGame(false);
  Core().Publish().currentKind = core::kEnterGame;
  Core().Publish().currentMode = core::kGameMode;
  main_->HandleMessage(core::WM_STATE_CHANGED, 0, 0);
  ASSERT_TRUE(kit_test::ClickControl(*main_, "btn_set_path_text"));
  kit::WindowBase* form = ui_test::FindWindow(ui::kSetupPathFormClass);
  ASSERT_TRUE(form);
  form->Close(0);
}

TEST_F(SetupPathTest, InstallFromTheSetupPageStartsAndReports) {
  scope_->InstallGame(false);
  Core().Publish().currentKind = core::kEnterGame;
  Core().Publish().currentMode = core::kGameMode;
  main_->HandleMessage(core::WM_STATE_CHANGED, 0, 0);
  ASSERT_EQ(main_->assetPanel()->currentIndex(), core::kAssetPageSetup);
  ASSERT_TRUE(kit_test::ClickControl(*main_, "btn_set_path"));
  kit::WindowBase* form = ui_test::FindWindow(ui::kSetupPathFormClass);
  ASSERT_TRUE(form);
  core::QueuedReports().Clear();
  const auto& queue = core::QueuedReports().Bodies();
  ASSERT_TRUE(kit_test::ClickControl(*form, "btn_ok"));
  scope_->Settle();
  // Installs without playing once the files are there.
  EXPECT_EQ(scope_->pipelineStarts, std::vector<std::string>{"1:0"});
  EXPECT_TRUE(util::IsFolder(scope_->gamePath()));
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_NE(queue[0].find("\"install\""), std::string::npos) << queue[0];
}

// --- Pre-download confirmation and popup ---

// In Arabic the rows show their value before their title, and the caption's close cross moves
// to the left end so the right-aligned title never runs into it.
TEST(PreDlcFormTest, ArabicMirrorsRowsAndCaption) {
  for (const auto& [language, valueFirst] :
       std::vector<std::pair<std::string, bool>>{{"en", false}, {"ar", true}}) {
    LauncherScope scope(language);
    ui::MainForm& main = scope.OpenMain();
    Core().Publish().predownloadSize = 3ll << 30;
    std::vector<int> answers;
    kit::WindowBase* form = OpenDialogOf(ui::kPreDlcFormClass, main, answers);
    ASSERT_TRUE(form);
    form->LayoutNow();
    EXPECT_EQ(TextOf(*form, "text_size_value"), " 3.00G");
    const QRect title = form->FindControl("text_size_title")->rect();
    const QRect value = form->FindControl("text_size_value")->rect();
    EXPECT_EQ(value.x() < title.x(), valueFirst) << language;
    const int middle = form->FindControl("size_box")->rect().center().x();
    EXPECT_EQ(form->FindControl("btn_close")->rect().center().x() < middle, valueFirst) << language;
    if (valueFirst) {
      // Pushed to the right edge of the row.
      const QRect row = form->FindControl("size_box")->rect();
      EXPECT_GT(title.x(), row.center().x()) << language;
    }
  }
}

// Right to left the install location's folder row reads from the right too: the change button
// stands at its left end, as the caption's close cross does.
TEST(SetupPathFormTest, ArabicMirrorsTheFolderRow) {
  for (const auto& [language, buttonFirst] :
       std::vector<std::pair<std::string, bool>>{{"en", false}, {"ar", true}}) {
    LauncherScope scope(language);
    ui::MainForm& main = scope.OpenMain();
    ui::SetupPathForm* form = ui::OpenDialog(new ui::SetupPathForm, &main, nullptr);
    ASSERT_TRUE(form);
    form->LayoutNow();
    const QRect path = form->FindControl("text_set_path")->rect();
    const QRect change = form->FindControl("btn_change")->rect();
    EXPECT_EQ(change.x() < path.x(), buttonFirst) << language;
    EXPECT_FALSE(change.intersects(path)) << language;
    form->Close(0);
    scope.Settle();
  }
}

// The confirmation shows the room the plan of the version requires once it is known, and the
// files' total before.
TEST(PreDlcFormTest, SizeIsThePlannedFigureWhereKnown) {
  LauncherScope scope("en");
  ui::MainForm& main = scope.OpenMain();
  Core().Publish().predownloadSize = 3ll << 30;
  for (const auto& [planned, shown] : std::vector<std::pair<std::int64_t, std::string>>{
           {-1, " 3.00G"}, {(3ll << 30) / 2, " 1.50G"}}) {
    Core().Publish().plannedPreDownloadBytes = planned;
    std::vector<int> answers;
    kit::WindowBase* form = OpenDialogOf(ui::kPreDlcFormClass, main, answers);
    ASSERT_TRUE(form);
    EXPECT_EQ(TextOf(*form, "text_size_value"), shown);
    form->Close(0);
    scope.Settle();
  }
}

struct PlaceCase {
  const char* name;
  QRect main;
  int anchorY;
  QRect screen;
  QPoint expected;
};

class PopupPlacementTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PopupPlacementTest, Placed) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(ui::PlacePopup(c.main, QSize(300, 156), c.anchorY, 5, c.screen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, PopupPlacementTest,
    ::testing::Values(
        // Right edge less width and margin; above the anchor by its height and the margin.
        PlaceCase{"BesideAnchor", QRect(100, 100, 1340, 750), 500, QRect(0, 0, 1920, 1080),
                  QPoint(1135, 439)},
        PlaceCase{"NeverNegative", QRect(-1200, -400, 1340, 750), 100, QRect(), QPoint(0, 0)},
        PlaceCase{"KeptOnScreen", QRect(700, 500, 1340, 750), 900, QRect(0, 0, 1920, 1080),
                  QPoint(1620, 924)}),
    [](const auto& test) { return std::string(test.param.name); });

struct SizeCase {
  std::uint64_t bytes;
  const char* text;
};

TEST(FormatTest, ByteSizes) {
  for (const SizeCase& c : {SizeCase{0, " 0.00KB"}, SizeCase{1536, " 1.50KB"},
                            SizeCase{1048575, "1024.00KB"}, SizeCase{1048576, " 1.00M"},
                            SizeCase{1073741823, "1024.00M"}, SizeCase{1073741824, " 1.00G"},
                            SizeCase{8ull << 30, " 8.00G"}, SizeCase{5000ull << 30, "5000.00G"}})
    EXPECT_EQ(ui::FormatByteSize(c.bytes), c.text) << c.bytes;
}

}  // namespace
