// A selectable button. Options sharing a group name are exclusive within their window: selecting
// one unselects the others, and clicking a selected one keeps it selected. Without a group it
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

 protected:
  void PaintStateImages(QPainter& painter) override;
  QColor TextColor() const override;

 private:
  bool selected_ = false;
  std::string group_;
};

class CheckBox : public Option {
 public:
  const char* ClassName() const override { return "CheckBox"; }
};

}  // namespace kit
