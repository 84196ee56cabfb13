// Confirmation of a pre-download: its size and the free space where it goes. Answers 1 or 0.
#pragma once

#include "ui/ModalDialog.h"
#include "ui/UiModule.h"

namespace ui {

class PreDlcForm : public ModalDialog {
 public:
  std::string GetWindowClassName() const override { return kPreDlcFormClass; }
  std::string GetSkinFolder() const override { return "predlc"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  bool OnKeyDown(int virtualKey) override;
  bool OnSysCommand(std::int64_t command) override;

 protected:
  void InitDialog() override;
  bool OnClick(const std::string& name) override;
};

}  // namespace ui
