#include "ui/PreDlcForm.h"

#include <memory>

#include "core/LauncherCore.h"
#include "kit/Box.h"
#include "kit/WindowMessages.h"
#include "platform/Folders.h"
#include "ui/UiText.h"

namespace ui {

namespace {

// Right to left: the row is pushed to the right and shows its value before its title.
void MirrorRow(kit::Box* row) {
  if (!row || row->Count() < 2) return;
  row->MoveChild(1, 0);
  row->AddAt(std::make_unique<kit::Control>(), 0);
}

}  // namespace

void PreDlcForm::InitDialog() {
  kit::Control* size = FindControl("text_size_value");
  kit::Control* space = FindControl("text_space_value");
  if (size) size->SetText("");
  if (space) space->SetText("");
  if (IsArabic()) {
    MirrorRow(dynamic_cast<kit::Box*>(FindControl("size_box")));
    MirrorRow(dynamic_cast<kit::Box*>(FindControl("space_box")));
  }
  const core::LauncherCore& core = core::LauncherCore::Instance();
  // The room the plan of this version requires, once planned; the files' total before.
  const std::int64_t planned = core.Snapshot().plannedPreDownloadBytes.load();
  const std::int64_t shown = planned >= 0 ? planned : core.Snapshot().predownloadSize.load();
  if (size) size->SetText(FormatByteSize(static_cast<std::uint64_t>(shown)));
  const util::DiskSpace free = QueryDiskSpace(platform::PredownloadFolder());
  if (space && free.ok) space->SetText(FormatByteSize(free.freeBytes));
  if (kit::Control* confirm = FindControl("btn_confirm")) SetFocusControl(confirm);
}

bool PreDlcForm::OnClick(const std::string& name) {
  if (name == "btn_confirm")
    Close(1);
  else if (name == "btn_cancel" || name == "btn_close")
    Close(0);
  else
    return false;
  return true;
}

bool PreDlcForm::OnKeyDown(int virtualKey) { return CloseOnEscapeOrReturn(virtualKey); }

bool PreDlcForm::OnSysCommand(std::int64_t command) {
  if (command != kit::kScClose) return false;
  Close(0);
  return true;
}

}  // namespace ui
