// A single-line edit for short (numeric) values: typing, Backspace, Delete, Left, Right,
// Home, End; optionally digits only and a maximum length. Fires kTextChanged on every change,
// kReturn on Return and kKillFocus when the focus leaves it.
#pragma once

#include "kit/Control.h"

namespace kit {

class RichEdit : public Control {
 public:
  RichEdit() { SetCursor(CursorKind::kIBeam); }
  const char* ClassName() const override { return "RichEdit"; }
  bool IsFocusable() const override { return true; }

  void SetNumberOnly(bool numberOnly) { numberOnly_ = numberOnly; }
  void SetMaxChar(int maxChar) { maxChar_ = maxChar; }
  // Replaces the text and puts the caret at its end; fires kTextChanged when it changed.
  void SetEditText(const std::string& text);
  // Inserts typed text at the caret, dropping what the edit refuses.
  void Type(const QString& text);

  bool KeyPress(QKeyEvent* event) override;
  void FocusLost() override;
  void Activate() override {}
  void MouseUp(QPoint point, bool inside) override;

 protected:
  void PaintText(QPainter& painter) override;

 private:
  void Changed(const QString& text);

  bool numberOnly_ = false;
  int maxChar_ = 0;  // 0: no limit
  int caret_ = 0;    // in UTF-16 units of the text
};

}  // namespace kit
