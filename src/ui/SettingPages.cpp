/*
 * Turns controls found by name in the skin into live settings: handlers of the general section
 * write into the form's edited copy, while those of the other sections act on LauncherCore
 * directly. SettingForm fills a page from its skin, adds it to the list and then calls Bind, which
 * needs the controls to exist. Refresh may run repeatedly after that. SettingForm::Close calls
 * Unbind, which nulls form_ and the kept control pointers, so an action that closes the form must
 * copy what it still needs beforehand. A control absent from the skin is skipped.
 */
#include "ui/SettingPages.h"

#include <QKeyEvent>
#include <cerrno>
#include <cstdlib>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "kit/Option.h"
#include "kit/RichEdit.h"
#include "kit/WindowBase.h"
#include "kit/XmlBuilder.h"
#include "ui/FolderDialog.h"
#include "ui/MainForm.h"
#include "ui/SettingForm.h"
#include "ui/UiText.h"

namespace ui {

namespace {

// The value of a text of digits: -1 for an empty one, and past 32 bits more than any limit.
long long DigitsValue(const std::string& text) {
  if (text.empty()) return -1;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // Text without leading digits counts as empty, so CommittedSpeed turns it into the minimum.
  if (end == text.c_str()) return -1;
  // "4294967296" still parses as a 64-bit value but is above 0x7fffffff, so it takes the same huge
  // result as a text that overflows strtoll. Both then compare as above the maximum.
  if (errno == ERANGE || value > 0x7fffffffLL) return 0x7fffffffffffffffLL;
  return value;
}

// The game runs and came to the front: the settings close and the launcher hides, as a player
// who asked for a repair or an update while playing is shown the game.
bool ShowRunningGame(SettingForm* form) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  // When the game cannot be brought to the front this returns false too, and the caller carries on
  // with its repair or update.
  if (!core::LauncherCore::IsGameRunning() || !core.BringGameToFront()) return false;
  form->Cancel();
  core.NotifyUi(core::WM_HIDE_LAUNCHER, 0, 0);
  return true;
}

template <typename Handler>
void WhenClicked(kit::Control* control, Handler handler) {
  // Lets Bind pass the result of FindByName unchecked.
  if (!control) return;
  control->AttachEvent(kit::EventType::kClick, [handler](const kit::Event&) {
    handler();
    return false;
  });
}

}  // namespace

std::string TypedSpeedText(const std::string& text) {
  // "20000" becomes "10240", while "5" stays: raising it to 100 here would make "500" impossible
  // to type. The minimum is applied in CommittedSpeed.
  return DigitsValue(text) > kMaxSpeedLimit ? std::to_string(kMaxSpeedLimit) : text;
}

int CommittedSpeed(const std::string& text) {
  // The range is checked on the 64-bit value, so the cast to int below sees only 100 to 10240.
  // Empty text arrives as -1 and gives 100.
  const long long value = DigitsValue(text);
  if (value < kMinSpeedLimit) return kMinSpeedLimit;
  if (value > kMaxSpeedLimit) return kMaxSpeedLimit;
  return static_cast<int>(value);
}

namespace SettingComponents {

// --- TabLabel ---

bool TabLabel::Build(std::string& error) {
  // The result is held until the end, so the handlers are attached even if the skin failed to
  // build; name_ may then be null, which its users check.
  const bool built = kit::XmlBuilder().FillBox(*this, "setting/tab_label.xml", true, error);
  name_ = FindByName("tab_name");
  // The name follows the pointer over the whole tab, not only over its text.
  AttachEvent(kit::EventType::kMouseEnter, [this](const kit::Event&) {
    if (name_) name_->SetHot(true);
    return true;
  });
  AttachEvent(kit::EventType::kMouseLeave, [this](const kit::Event&) {
    if (name_) name_->SetHot(false);
    return true;
  });
  return built;
}

bool TabLabel::KeyPress(QKeyEvent* event) {
  auto* list = dynamic_cast<kit::ListBox*>(parent());
  if (!list) return false;
  // Space leaves the index at this tab; Up and Down move it by one, possibly past either end.
  int next = list->IndexOf(this);
  if (event->key() == Qt::Key_Up)
    --next;
  else if (event->key() == Qt::Key_Down)
    ++next;
  else if (event->key() != Qt::Key_Space)
    return false;
  auto* label = dynamic_cast<TabLabel*>(list->ItemAt(next));
  // No tab in that direction: the key still counts as handled and the focus stays.
  if (!label) return true;
  if (kit::WindowBase* window = label->window()) window->SetFocusControl(label, true);
  // The tab is not marked here: SettingForm listens for the list's kItemSelected and answers with
  // SelectTab, which marks the tab and scrolls to its section.
  list->SelectItem(next);
  return true;
}

void TabLabel::Mark(bool current) {
  SetSelected(current);
  if (!name_) return;
  name_->SetEnabled(!current);
  // A tab chosen with the mouse still has the pointer over it, so its name would otherwise keep
  // the hot state set on kMouseEnter.
  if (current) name_->SetHot(false);
}

// --- TabPage ---

void TabPage::Bind(const std::string& name, SettingForm* form) {
  SetName(name);
  form_ = form;
}

// --- TabPageNormal ---

void TabPageNormal::Bind(const std::string& name, SettingForm* form) {
  // The base goes first because it sets form_, which the handlers attached below test before they
  // write.
  TabPage::Bind(name, form);
  data::UserSettings& edited = form->edited();
  start_ = dynamic_cast<kit::Option*>(FindByName("checkbox_start"));
  trayIcon_ = dynamic_cast<kit::Option*>(FindByName("option_trayicon"));
  exit_ = dynamic_cast<kit::Option*>(FindByName("option_exit"));
  if (start_) {
    // Set before the handlers are attached, so showing the stored value cannot write back into the
    // copy.
    start_->SetSelectedAttribute(edited.automaticStart);
    start_->AttachEvent(kit::EventType::kSelect, [this](const kit::Event&) {
      if (form_) form_->edited().automaticStart = true;
      return false;
    });
    start_->AttachEvent(kit::EventType::kUnselect, [this](const kit::Event&) {
      if (form_) form_->edited().automaticStart = false;
      return false;
    });
  }
  // Without a notification area "hide" minimises the window: the option says so.
  auto* main = dynamic_cast<MainForm*>(form->owner());
  if (trayIcon_ && main && !main->HasNotificationArea())
    trayIcon_->SetTextId("STRING_SHUT_OPTION_MINIMIZE");
  for (kit::Option* option : {trayIcon_, exit_}) {
    if (!option) continue;
    // One flag drives both options. With closeToHide true, trayIcon_ compares true == true and is
    // selected, exit_ compares true == false and is not.
    const bool hide = option == trayIcon_;
    option->SetSelectedAttribute(edited.closeToHide == hide);
    // Only kSelect is handled: choosing the other option stores the opposite value.
    option->AttachEvent(kit::EventType::kSelect, [this, hide](const kit::Event&) {
      if (form_) form_->edited().closeToHide = hide;
      return false;
    });
  }
  BindSpeed({"STRING_DOWNLOAD_LIMIT", "option_nolimit_speed", "option_limit_speed", "text_speed"},
            &edited.downloadLimit, &edited.downloadSpeed);
  BindSpeed({"STRING_PREDLC_LIMIT", "predlc_option_nolimit_speed", "predlc_option_limit_speed",
             "predlc_text_speed"},
            &edited.predlcLimit, &edited.predlcSpeed);
  if (kit::Control* tip = FindByName("speed_tip")) tip->SetToolTipId("STRING_DOWNLOAD_LIMIT_TIP");
  if (kit::Control* tip = FindByName("predlc_speed_tip"))
    tip->SetToolTipId("STRING_PREDLC_LIMIT_TIP");
}

// limitOn and speed point into the form's edited copy and are captured by the handlers. Those that
// write through them check form_ first, which stops them once the page is unbound.
void TabPageNormal::BindSpeed(const SpeedControls& names, bool* limitOn, int* speed) {
  auto* noLimit = dynamic_cast<kit::Option*>(FindByName(names.noLimit));
  auto* limit = dynamic_cast<kit::Option*>(FindByName(names.limit));
  auto* box = dynamic_cast<kit::RichEdit*>(FindByName(names.box));
  // The box follows its option: a limit switched off keeps the speed shown, greyed.
  if (box) {
    box->SetEditText(std::to_string(*speed));
    box->SetEnabled(*limitOn);
    // Screen readers name the box by its limit and the range it takes.
    box->SetAccessibleName(ui::Text(names.title) + " " +
                           ui::Text("STRING_DOWNLOAD_LIMIT_SPEED_RANGE"));
  }
  if (noLimit) {
    noLimit->SetSelectedAttribute(!*limitOn);
    noLimit->AttachEvent(kit::EventType::kSelect, [this, box, limitOn](const kit::Event&) {
      if (!form_) return false;
      *limitOn = false;
      if (box) box->SetEnabled(false);
      return false;
    });
  }
  if (limit) {
    limit->SetSelectedAttribute(*limitOn);
    // The option has no text of its own: the box beside it says what it is.
    limit->SetAccessibleNameId(names.title);
    limit->AttachEvent(kit::EventType::kSelect, [this, box, limitOn](const kit::Event&) {
      if (!form_) return false;
      *limitOn = true;
      if (box) box->SetEnabled(true);
      return false;
    });
  }
  if (!box) return;
  box->AttachEvent(kit::EventType::kTextChanged, [box](const kit::Event&) {
    const std::string typed = TypedSpeedText(box->Text());
    // Written back only on a difference. The replacement "10240" maps to itself, so a further
    // change event caused by SetEditText would end here.
    if (typed != box->Text()) box->SetEditText(typed);
    return false;
  });
  // Stores the speed and shows what was stored: "50" becomes 100, and "0500" is read as decimal
  // and shown as 500.
  const auto commit = [this, box, speed](const kit::Event&) {
    if (!form_) return false;
    *speed = CommittedSpeed(box->Text());
    box->SetEditText(std::to_string(*speed));
    return false;
  };
  // SettingForm::Confirm clears the focus before it applies the copy, so a speed still being typed
  // arrives through this event. Return may commit and then lose the focus; the second commit reads
  // the same number again.
  box->AttachEvent(kit::EventType::kKillFocus, commit);
  box->AttachEvent(kit::EventType::kReturn, commit);
}

// The speed controls are not kept as members; their handlers stop writing because the base clears
// form_.
void TabPageNormal::Unbind() {
  TabPage::Unbind();
  start_ = trayIcon_ = exit_ = nullptr;
}

// --- TabPageResource ---

void TabPageResource::Bind(const std::string& name, SettingForm* form) {
  TabPage::Bind(name, form);
  if (kit::Control* tip = FindByName("local_tip")) tip->SetToolTipId("STRING_RESOURCE_LOCAL_TIP");
  if (kit::Control* tip = FindByName("repair_tip")) tip->SetToolTipId("STRING_RESOURCE_REPAIR_TIP");
  path_ = FindByName("text_game_path");
  if (path_) {
    path_->SetText(form->edited().gamePath);
    // A long folder is cut at its end: the whole of it shows on hover.
    path_->SetToolTip(form->edited().gamePath);
  }
  find_ = FindByName("btn_find_game");
  repair_ = FindByName("btn_repair_game");
  WhenClicked(find_, [this] { FindGame(); });
  WhenClicked(repair_, [this] { Repair(); });
}

void TabPageResource::Unbind() {
  TabPage::Unbind();
  path_ = find_ = repair_ = nullptr;
}

void TabPageResource::FindGame() {
  if (!form_) return;
  // The page lives as long as its form: the form's weak flag guards both.
  RunFolderDialog(form_, ui::Text("STRING_SELECT_PATH"), form_->edited().gamePath,
                  [this, weak = form_->GetWeakFlag()](int chosen, const std::string& folder) {
                    // The weak flag is tested first, since form_ may be read only while the page
                    // exists. A form that is closed but not yet destroyed is caught by the null
                    // form_.
                    if (weak.expired() || !form_ || chosen != 1) return;
                    TakeFolder(folder);
                  });
}

void TabPageResource::TakeFolder(const std::string& folder) {
  if (!form_) return;
  core::LauncherCore& core = core::LauncherCore::Instance();
  // Checked before anything is changed, so a refused folder leaves the shown path, the copy and
  // the saved setting as they were.
  if (!core.IsGameInstalled(folder)) {
    core::MessageBoxRequest request;
    request.owner = form_;
    request.title = "STRING_ERROR_NOTICE";
    request.text = "STRING_ERROR_INVALID_GAME_PATH";
    request.confirmButton = "STRING_CONFIRM";
    if (core.MessageBoxes()) core.MessageBoxes()->ShowMessageBox(std::move(request));
    return;
  }
  if (path_) {
    path_->SetText(folder);
    path_->SetToolTip(folder);
  }
  // Saved at once: the folder stays in effect when the window is then cancelled.
  form_->edited().gamePath = folder;
  // The copy was updated as well because Confirm applies it whole and would otherwise bring the
  // old folder back.
  UseGameFolder(folder);
  core::ReportUiClick("setting_button", "game_path");
}

void TabPageResource::Repair() {
  // Cancel runs Unbind, which nulls form_ and repair_. Hence the local pointer, and the button is
  // disabled before the form closes.
  SettingForm* form = form_;
  if (!form || ShowRunningGame(form)) return;
  if (repair_) repair_->SetEnabled(false);
  form->Cancel();
  core::LauncherCore::Instance().RepairGameFiles();
  core::ReportUiClick("setting_button", "click_repair");
}

void TabPageResource::Refresh() {
  // The folder search is blocked only by work on the game: with another mode current, find_ stays
  // enabled even while the pipeline is busy. Repair needs an idle pipeline whatever the mode.
  const bool gameBusy =
      core::LauncherCore::Instance().Snapshot().currentMode.load() == core::kGameMode &&
      PipelineBusy();
  if (find_) find_->SetEnabled(!gameBusy);
  if (repair_) repair_->SetEnabled(PipelineIdle());
}

// --- TabPageVersion ---

void TabPageVersion::Bind(const std::string& name, SettingForm* form) {
  TabPage::Bind(name, form);
  launcherUpdate_ = FindByName("btn_launcher_update");
  launcherVersion_ = FindByName("label_launcher_version");
  gameUpdate_ = FindByName("btn_game_update");
  gameVersion_ = FindByName("label_game_version");
  // Cleared until the first Refresh, which SettingForm::InitDialog runs once the tabs are built.
  if (launcherVersion_) launcherVersion_->SetText("");
  if (gameVersion_) gameVersion_->SetText("");
  WhenClicked(launcherUpdate_, [this] { UpdateLauncher(); });
  WhenClicked(gameUpdate_, [this] { UpdateGame(); });
  // The legal pages use neither the page nor the form, so their handlers capture nothing and leave
  // the settings open.
  WhenClicked(FindByName("btn_agreement"),
              [] { core::LauncherCore::Instance().OpenPage("Service", true); });
  WhenClicked(FindByName("btn_privacy"),
              [] { core::LauncherCore::Instance().OpenPage("Privacy", true); });
}

void TabPageVersion::Unbind() {
  TabPage::Unbind();
  launcherUpdate_ = launcherVersion_ = gameUpdate_ = gameVersion_ = nullptr;
}

// Unlike UpdateGame, this does not look for a running game first.
void TabPageVersion::UpdateLauncher() {
  SettingForm* form = form_;
  if (!form) return;
  core::ReportLauncherDetail("21", "", "", "");
  if (launcherUpdate_) launcherUpdate_->SetEnabled(false);
  form->Cancel();
  core::LauncherCore::Instance().StartLauncherPipeline();
}

void TabPageVersion::UpdateGame() {
  SettingForm* form = form_;
  // A click that ends in showing the running game returns before the report below is sent.
  if (!form || ShowRunningGame(form)) return;
  core::ReportLauncherDetail("20", "", "", "");
  if (gameUpdate_) gameUpdate_->SetEnabled(false);
  form->Cancel();
  core::LauncherCore::Instance().StartGamePipeline(false);
}

// The versions are read anew on each call, so the labels follow the launcher's state while the
// window is open.
void TabPageVersion::Refresh() {
  const core::LauncherCore& core = core::LauncherCore::Instance();
  const bool allowed = PipelineIdle();
  if (launcherUpdate_) launcherUpdate_->SetEnabled(allowed);
  if (gameUpdate_) gameUpdate_->SetEnabled(allowed);
  if (launcherVersion_)
    launcherVersion_->SetText(
        FormatKey("STRING_VERSION_LABEL", {core.Snapshot().localLauncherVersion.Get()}));
  if (gameVersion_)
    gameVersion_->SetText(
        FormatKey("STRING_VERSION_LABEL", {core.Snapshot().displayGameVersion.Get()}));
}

}  // namespace SettingComponents

}  // namespace ui
