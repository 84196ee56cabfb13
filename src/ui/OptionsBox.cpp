/*
 * Turns an options request into a dialog with one radio option for each key. Each select event
 * stores that option's index in selected_, which starts as the requested index, so confirming
 * without touching an option still gives an answer.
 */
#include "ui/OptionsBox.h"

#include <memory>

#include "kit/Box.h"
#include "kit/Option.h"
#include "kit/WindowMessages.h"
#include "ui/UiText.h"

namespace ui {

void OptionsBox::InitDialog() {
  if (kit::Control* content = FindControl("content")) content->SetTextId(request_.question);
  auto* list = dynamic_cast<kit::Box*>(FindControl("option_vlist"));
  for (int i = 0; list && i < static_cast<int>(request_.options.size()); ++i) {
    auto option = std::make_unique<kit::Option>();
    option->SetImageFolder(GetSkinFolder() + "/");
    ApplyClass(*option, "btn_radio", ClassSize::kTake);
    option->SetGroup(request_.group);
    option->SetTextId(request_.options[i]);
    // The list index doubles as the name, and the select handler parses it back: the third option
    // is named "2" and stores 2. The name must therefore stay a plain number, because stoi throws
    // on other text.
    option->SetName(std::to_string(i));
    if (IsArabic()) {
      option->SetMirrored(true);
      option->SetHAlign(kit::HAlign::kRight);
    }
    kit::Option* raw = option.get();
    list->AddAt(std::move(option), i);
    // No handler is needed for this first mark, since the constructor already copied the index
    // into selected_.
    if (i == request_.selected) raw->Selected(true, false);
    raw->AttachEvent(kit::EventType::kSelect, [this, raw](const kit::Event&) {
      selected_ = std::stoi(raw->name());
      return true;
    });
  }
  kit::Control* ok = FindControl("btn_ok");
  if (ok) {
    ok->SetTextId(request_.button);
    SetFocusControl(ok);
  }
}

bool OptionsBox::OnClick(const std::string& name) {
  if (name == "btn_ok")
    Close(selected_);
  else if (name == "btn_close")
    Dismiss();
  else
    return false;
  return true;
}

bool OptionsBox::OnKeyDown(int virtualKey) {
  if (virtualKey != kit::kVkEscape) return false;
  Dismiss();
  return true;
}

bool OptionsBox::OnSysCommand(std::int64_t command) {
  if (command != kit::kScClose) return false;
  Close(selected_);
  return true;
}

}  // namespace ui
