#include "kit/TabBox.h"

#include <QPainter>

namespace kit {

bool TabBox::SelectItem(int index) {
  if (index < 0 || index >= Count()) return false;
  current_ = index;
  Relayout();
  Invalidate();
  return true;
}

void TabBox::LayoutChildren(QRect inner) {
  for (int i = 0; i < Count(); ++i) {
    Control* page = ItemAt(i);
    page->SetRect(i == current_ ? inner.marginsRemoved(page->margin()) : QRect());
  }
}

Control* TabBox::HitTest(QPoint point) {
  if (!visible() || !rect_.contains(point)) return nullptr;
  if (Control* page = ItemAt(current_)) {
    if (Control* hit = page->HitTest(point)) return hit;
  }
  return mouse() ? this : nullptr;
}

void TabBox::PaintChildren(QPainter& painter) {
  if (Control* page = ItemAt(current_)) page->Paint(painter);
}

}  // namespace kit
