// A message with up to two buttons: the pipeline's notices and questions, the close
// confirmation. Texts may be language keys or plain texts. Answers 1 (confirm) or 0.
#pragma once

#include "core/LauncherCore.h"
#include "ui/ModalDialog.h"
#include "ui/UiModule.h"

namespace ui {

class MsgBox : public ModalDialog {
 public:
  explicit MsgBox(const core::MessageBoxRequest& request);

  std::string GetWindowClassName() const override { return kMsgBoxClass; }
  std::string GetSkinFolder() const override { return "msgbox"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  bool OnKeyDown(int virtualKey) override;
  bool OnSysCommand(std::int64_t command) override;

  // Opens the box for `request` over its owner (the main window when none); without any
  // window to own it the request is dropped and its completion never runs.
  static MsgBox* Show(core::MessageBoxRequest request);

 protected:
  void InitDialog() override;
  bool OnClick(const std::string& name) override;

 private:
  std::string title_, text_, cancel_, confirm_;
};

}  // namespace ui
