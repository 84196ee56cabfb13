#include "kit/ListBox.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

namespace kit {

ListBox::ListBox() = default;
ListBox::~ListBox() = default;

int ListBox::scrollRange() const { return std::max(0, content_ - view_); }

void ListBox::SetScrollPos(int pixels, bool animated) {
  target_ = std::clamp(pixels, 0, scrollRange());
  if (animation_) animation_->stop();
  if (!animated || target_ == scroll_) {
    scroll_ = target_;
    Relayout();
    Invalidate();
    return;
  }
  if (!animation_) {
    animation_ = std::make_unique<QVariantAnimation>();
    QObject::connect(animation_.get(), &QVariantAnimation::valueChanged,
                     [this](const QVariant& value) {
                       scroll_ = value.toInt();
                       SetRect(rect_);
                       Invalidate();
                     });
  }
  animation_->setStartValue(scroll_);
  animation_->setEndValue(target_);
  animation_->setDuration(200);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  animation_->start();
}

bool ListBox::SelectItem(int index, bool notify) {
  if (index < 0 || index >= Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    if (auto* item = dynamic_cast<ListContainerElement*>(ItemAt(i))) item->SetSelected(i == index);
  }
  current_ = index;
  if (notify) {
    Event event;
    event.type = EventType::kItemSelected;
    event.sender = this;
    event.index = index;
    Fire(event);
  }
  return true;
}

void ListBox::Wheel(int delta) {
  if (wheelScrolling_) ScrollBy(-delta / 2, false);
}

void ListBox::LayoutChildren(QRect inner) {
  view_ = axis_ == Axis::kVertical ? inner.height() : inner.width();
  content_ = LayoutLinear(*this, inner, axis_, 0, false).contentLength;
  scroll_ = std::clamp(scroll_, 0, scrollRange());
  target_ = std::clamp(target_, 0, scrollRange());
  if (scroll_ != 0) LayoutLinear(*this, inner, axis_, scroll_, false);
}

void ListBox::PaintChildren(QPainter& painter) {
  painter.save();
  painter.setClipRect(InnerRect(), Qt::IntersectClip);
  Box::PaintChildren(painter);
  painter.restore();
  if (!scrollBar_ || scrollRange() <= 0) return;
  // A thin bar along the far edge, its thumb the visible share of the content.
  const QRect inner = InnerRect();
  const double share = double(view_) / content_;
  const double start = double(scroll_) / content_;
  QRect thumb = axis_ == Axis::kVertical
                    ? QRect(inner.right() - 3, inner.top() + int(start * inner.height()), 4,
                            std::max(8, int(share * inner.height())))
                    : QRect(inner.left() + int(start * inner.width()), inner.bottom() - 3,
                            std::max(8, int(share * inner.width())), 4);
  painter.fillRect(thumb, QColor(255, 255, 255, 90));
}

void ListContainerElement::Activate() {
  if (!IsEnabled()) return;
  if (auto* list = dynamic_cast<ListBox*>(parent())) list->SelectItem(list->IndexOf(this));
  Control::Activate();
}

void ListContainerElement::MouseUp(QPoint /*point*/, bool inside) {
  const bool wasPushed = pushed();
  SetPushed(false);
  if (wasPushed && inside) Activate();
}

void ListContainerElement::PaintStateImages(QPainter& painter) {
  if (selected_ && DrawImage(painter, StateImage(ImageState::kSelected), rect_)) return;
  Control::PaintStateImages(painter);
}

}  // namespace kit
