/*
 * Turns a message request into a modal box and turns its clicks, Escape and the system close
 * command into an answer of 1 or 0. Show finds the owning window and passes the new box with the
 * request's completion to OpenDialog. The constructor resolves the texts that InitDialog later
 * puts into the controls, where an empty button text hides its button.
 */
#include "ui/MsgBox.h"

#include "kit/WindowMessages.h"
#include "loop/WindowRegistry.h"
#include "ui/UiText.h"

namespace ui {

MsgBox::MsgBox(const core::MessageBoxRequest& request)
    : title_(KeyOrPlain(request.title)), text_(KeyOrPlain(request.text)) {
  // The buttons are both keys or both plain texts.
  const bool keys = !Text(request.cancelButton).empty() || !Text(request.confirmButton).empty();
  // If only the confirm text resolves as a key, the cancel lookup is empty here and InitDialog
  // hides that button.
  cancel_ = keys ? Text(request.cancelButton) : request.cancelButton;
  confirm_ = keys ? Text(request.confirmButton) : request.confirmButton;
}

MsgBox* MsgBox::Show(core::MessageBoxRequest request) {
  kit::MessageTarget* owner = request.owner;
  if (!owner) owner = kit::FindWindowByClass(kMainFormClass);
  auto* window = dynamic_cast<kit::WindowBase*>(owner);
  if (!window) return nullptr;
  return OpenDialog(new MsgBox(request), window, std::move(request.completion));
}

void MsgBox::InitDialog() {
  if (kit::Control* title = FindControl("title")) title->SetText(title_);
  if (kit::Control* content = FindControl("content")) content->SetText(text_);
  kit::Control* yes = FindControl("btn_yes");
  kit::Control* no = FindControl("btn_no");
  if (yes) {
    yes->SetText(confirm_);
    yes->SetVisible(!confirm_.empty());
  }
  if (no) {
    no->SetText(cancel_);
    no->SetVisible(!cancel_.empty());
  }
  // Visibility is settled above, so the focus goes to confirm if it shows, otherwise to cancel.
  if (yes && yes->visible())
    SetFocusControl(yes);
  else if (no && no->visible())
    SetFocusControl(no);
}

bool MsgBox::OnClick(const std::string& name) {
  if (name == "btn_yes")
    Close(1);
  else if (name == "btn_no" || name == "btn_close")
    Close(0);
  else
    return false;
  return true;
}

bool MsgBox::OnKeyDown(int virtualKey) {
  if (virtualKey != kit::kVkEscape) return false;
  Close(0);
  return true;
}

bool MsgBox::OnSysCommand(std::int64_t command) {
  if (command != kit::kScClose) return false;
  Close(0);
  return true;
}

}  // namespace ui
