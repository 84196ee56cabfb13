/*
 * Lays out and paints only the page at current_; the others get an empty rectangle. For a fade,
 * SelectItem notes the start time and asks the window for repaints, and PaintChildren derives the
 * opacity from the time passed. The page left behind is not painted during the fade.
 */
#include "kit/TabBox.h"

#include <QDateTime>
#include <QPainter>

#include "kit/WindowBase.h"

namespace kit {

namespace {

constexpr qint64 kFadeMs = 150;

}  // namespace

bool TabBox::SelectItem(int index) {
  if (index < 0 || index >= Count()) return false;
  // Compared before current_ changes, so choosing the shown page again does not restart the fade.
  if (fadeSwitch_ && index != current_) {
    fadeStartMs_ = QDateTime::currentMSecsSinceEpoch();
    if (WindowBase* w = window()) w->AnimateFor(kFadeMs);
  }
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
  Control* page = ItemAt(current_);
  if (!page) return;
  const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - fadeStartMs_;
  if (fadeSwitch_ && elapsed < kFadeMs) {
    painter.save();
    // At 60 ms the factor is 60 / 150 = 0.4; with an opacity of 0.5 already set, the page is drawn
    // at 0.2.
    painter.setOpacity(painter.opacity() * double(elapsed) / kFadeMs);
    page->Paint(painter);
    painter.restore();
    return;
  }
  page->Paint(painter);
}

}  // namespace kit
