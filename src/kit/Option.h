// A selectable button. Options sharing a group name are exclusive within their window: selecting
// one unselects the others, and clicking a selected one keeps it selected; the arrow keys move
// the selection and the focus through the group as in a desktop radio group. Without a group it
// toggles, which is what CheckBox is.
#pragma once

#include <string>

#include "kit/Button.h"

namespace kit {

class Option : public Button {
 public:
  const char* ClassName() const override { return "Option"; }
  bool selected() const { return selected_; }
  // Fires kSelect / kUnselect when the state changes, unless `notify` is false.
  void Selected(bool selected, bool notify = true);
  void SetSelectedAttribute(bool selected) { Selected(selected, false); }
  const std::string& group() const { return group_; }
  void SetGroup(std::string group) { group_ = std::move(group); }
  void Activate() override;
  // Up/Left select the previous and Down/Right the next enabled, shown option of the group,
  // wrapping (Left and Right swap right to left); Space and Return as a button.
  bool KeyPress(QKeyEvent* event) override;
  // Right to left: the mark (drawn from the left end of the state images) goes to the right
  // end, and the text's paddings swap sides with it. Apply after the class.
  void SetMirrored(bool mirrored);

 protected:
  void PaintStateImages(QPainter& painter) override;
  QColor TextColor() const override;

 private:
  void PaintUnmirrored(QPainter& painter);
  bool RightToLeft() const;

  bool selected_ = false;
  bool mirrored_ = false;
  std::string group_;
};

class CheckBox : public Option {
 public:
  const char* ClassName() const override { return "CheckBox"; }
};

}  // namespace kit
