// A question with radio options and one button; used for the close behaviour at the first
// close. Answers the selected index; Escape and the close cross dismiss it without answer.
#pragma once

#include <string>
#include <vector>

#include "ui/ModalDialog.h"
#include "ui/UiModule.h"

namespace ui {

struct OptionsRequest {
  std::string question;              // language key
  std::string group;                 // the options' group name
  std::vector<std::string> options;  // language keys, in order
  int selected = 0;                  // initially selected index
  std::string button;                // language key
};

class OptionsBox : public ModalDialog {
 public:
  explicit OptionsBox(OptionsRequest request) : request_(std::move(request)) {
    selected_ = request_.selected;
  }

  std::string GetWindowClassName() const override { return kOptionsBoxClass; }
  std::string GetSkinFolder() const override { return "optionsbox"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  bool OnKeyDown(int virtualKey) override;
  bool OnSysCommand(std::int64_t command) override;
  int selected() const { return selected_; }

 protected:
  void InitDialog() override;
  // The question heads the dialog.
  std::string TitleLabelName() const override { return "content"; }
  bool OnClick(const std::string& name) override;

 private:
  OptionsRequest request_;
  int selected_ = 0;
};

}  // namespace ui
