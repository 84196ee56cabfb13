// The shape the modal dialogs share: a completion taking one integer that runs in a later UI
// task after the dialog closed, the owner disabled while it is open and focused again after,
// and one click handler dispatching on the clicked control's name. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "kit/WindowBase.h"

namespace ui {

class ModalDialog : public kit::WindowBase {
 public:
  using Completion = std::function<void(int answer)>;

  void SetCompletion(Completion completion) { completion_ = std::move(completion); }
  // Creates the window over `owner` and shows it modally; its title is the text of its title
  // label, which screen readers announce.
  // False when the skin could not be built; the caller then deletes the dialog.
  bool Open(kit::WindowBase* owner);
  // Every close path ends here: the owner comes back, then the completion is posted with the
  // answer unless the dialog was dismissed.
  void Close(int result) override;
  bool DrawsOwnerBelow() const override;

 protected:
  // Closes without calling the completion.
  void Dismiss();
  // Escape answers 0 and Return answers 1; true when `virtualKey` was one of them.
  bool CloseOnEscapeOrReturn(int virtualKey);
  // The click of a named control; true when it was one of the dialog's.
  virtual bool OnClick(const std::string& /*name*/) { return false; }
  // Builds, and attaches the one click handler.
  void InitWindow() override;
  // Dialog set-up once the controls exist.
  virtual void InitDialog() {}
  // The label whose text (once InitDialog ran) is the dialog's title.
  virtual std::string TitleLabelName() const { return "title"; }
  void paintEvent(QPaintEvent* event) override;

 private:
  Completion completion_;
  bool dismissed_ = false;
};

// Opens `dialog` (made with new) over `owner`; deletes it when it cannot be built.
template <typename Dialog>
Dialog* OpenDialog(Dialog* dialog, kit::WindowBase* owner, ModalDialog::Completion completion) {
  dialog->SetCompletion(std::move(completion));
  if (!dialog->Open(owner)) {
    delete dialog;
    return nullptr;
  }
  return dialog;
}

}  // namespace ui
