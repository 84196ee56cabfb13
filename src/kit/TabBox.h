// A container showing one of its children (a page) at a time, each over the whole area. With
// fadeswitch the page shown next fades in.
#pragma once

#include "kit/Box.h"

namespace kit {

class TabBox : public Box {
 public:
  const char* ClassName() const override { return "TabBox"; }
  int currentIndex() const { return current_; }
  // Shows the page at `index`; false (nothing changes) when out of range.
  bool SelectItem(int index);
  void SetSelectedId(int index) {
    current_ = index;
    Relayout();
  }
  void SetFadeSwitch(bool fade) { fadeSwitch_ = fade; }
  Control* HitTest(QPoint point) override;

 protected:
  void LayoutChildren(QRect inner) override;
  void PaintChildren(QPainter& painter) override;

 private:
  int current_ = 0;
  bool fadeSwitch_ = false;
  qint64 fadeStartMs_ = 0;  // when the shown page began to fade in
};

}  // namespace kit
