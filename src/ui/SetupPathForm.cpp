/*
 * Lets the player pick the install folder and shows whether its disk has room. ShowFolder does the
 * work for both the stored folder on opening and a newly picked one; only the latter is extended
 * with the game's own folder and saved. The buttons merely close with an answer.
 */
#include "ui/SetupPathForm.h"

#include "core/LauncherCore.h"
#include "kit/Box.h"
#include "kit/Skin.h"
#include "kit/WindowMessages.h"
#include "ui/FolderDialog.h"
#include "ui/UiText.h"

namespace ui {

std::string InstallFolderFor(const std::string& chosen) {
  // "D:/Games//" is cut to "D:/Games" before the name is added; "/" is cut to nothing and gets its
  // separator back.
  std::string folder = chosen;
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder + "/" + kGameFolderName;
}

std::uint64_t RequiredSpace() {
  const std::int64_t planned = core::LauncherCore::Instance().Snapshot().plannedUpdateBytes.load();
  // Zero or less means no usable plan. The sign is tested before the cast, which would turn a
  // negative number into a huge one.
  return planned > 0 ? static_cast<std::uint64_t>(planned) : kRequiredSpace;
}

void SetupPathForm::InitDialog() {
  // Right to left the folder row reads from the right: the change button comes first, at
  // the left end, and the folder (a left-to-right path) fills the rest.
  kit::Control* change = FindControl("btn_change");
  kit::Box* row = change ? change->parent() : nullptr;
  // The position test leaves a row alone whose button already comes first.
  if (IsArabic() && row && row->Count() == 2 && row->IndexOf(change) == 1) row->MoveChild(1, 0);
  // Not applied: the stored path is shown as it is, without the folder name being appended again.
  ShowFolder(core::LauncherCore::Instance().User().userSettings.gamePath, false);
  if (kit::Control* ok = FindControl("btn_ok")) SetFocusControl(ok);
}

void SetupPathForm::ShowFolder(const std::string& folder, bool apply) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  // Queried before any change, so a failure leaves the texts and the setting untouched.
  const util::DiskSpace space = QueryDiskSpace(folder);
  if (!space.ok) {
    core::MessageBoxRequest request;
    request.owner = this;
    request.title = "STRING_ERROR_NOTICE";
    request.text = "STRING_ERROR_INVALID_DISKSPACE";
    request.confirmButton = "STRING_CONFIRM";
    if (core.MessageBoxes()) core.MessageBoxes()->ShowMessageBox(std::move(request));
    return;
  }
  std::string shown = folder;
  if (apply) {
    shown = InstallFolderFor(folder);
    UseGameFolder(shown);
  }
  if (kit::Control* path = FindControl("text_set_path")) path->SetText(shown);
  const std::uint64_t required = RequiredSpace();
  if (kit::Control* need = FindControl("lable_need_space"))
    need->SetText(FormatKey("STRING_INSTALL_NEED_SPACE", {FormatByteSize(required)}));
  if (kit::Control* free = FindControl("lable_free_space")) {
    free->SetText(FormatKey("STRING_INSTALL_FREE_SPACE", {FormatByteSize(space.freeBytes)}));
    // Free space equal to the requirement counts as enough.
    freeSpaceColour_ = space.freeBytes < required ? "red" : "graya2";
    const auto colour = kit::Skin::Current().Color(freeSpaceColour_);
    if (colour) free->SetTextColor(kit::ImageState::kNormal, *colour);
    free->Invalidate();
  }
}

bool SetupPathForm::OnClick(const std::string& name) {
  if (name == "btn_change") {
    RunFolderDialog(this, Text("STRING_SELECT_PATH"),
                    core::LauncherCore::Instance().User().userSettings.gamePath,
                    [weak = GetWeakFlag(), this](int chosen, const std::string& folder) {
                      // The weak flag comes first, because closed() reads this form.
                      if (weak.expired() || closed() || chosen != 1) return;
                      ShowFolder(folder, true);
                    });
  } else if (name == "btn_ok") {
    Close(1);
  } else if (name == "btn_close") {
    // A folder picked earlier stays in effect, as ShowFolder has already applied it.
    Close(0);
  } else {
    return false;
  }
  return true;
}

bool SetupPathForm::OnKeyDown(int virtualKey) { return CloseOnEscapeOrReturn(virtualKey); }

}  // namespace ui
