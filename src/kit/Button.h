// A pressable control: state images (normal, hot with optional fade, pushed, disabled,
// focused), a click on release inside, Space and Return when focused.
#pragma once

#include "kit/Control.h"

namespace kit {

class Button : public Control {
 public:
  const char* ClassName() const override { return "Button"; }
  bool IsFocusable() const override { return true; }
  bool FitsTextToFace() const override { return true; }
  bool KeyPress(QKeyEvent* event) override;
};

}  // namespace kit
