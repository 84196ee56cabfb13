/*
 * Scrolls its children by laying them out again at a shifted position. LayoutChildren measures the
 * content and the view, and their difference limits every scroll position. SetScrollPos records
 * the target and reaches it through MoveView, at once or step by step from the animation. A click
 * on an item goes through its Activate to SelectItem, which marks it and reports the choice.
 */
#include "kit/ListBox.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

namespace kit {

ListBox::ListBox() = default;
ListBox::~ListBox() = default;

int ListBox::scrollRange() const { return std::max(0, content_ - view_); }

void ListBox::MoveView(int pixels) {
  const int before = scroll_;
  scroll_ = pixels;
  SetRect(rect_);
  Invalidate();
  if (scroll_ != before) Fire(EventType::kScroll);
}

void ListBox::SetScrollPos(int pixels, bool animated) {
  target_ = std::clamp(pixels, 0, scrollRange());
  // A running animation would otherwise go on moving the view towards its old end value.
  if (animation_) animation_->stop();
  if (!animated || target_ == scroll_) {
    MoveView(target_);
    return;
  }
  // Created and connected once, then reused; a second connection would move the view twice for
  // each step. The list owns the animation, so the captured pointer lives long enough.
  if (!animation_) {
    animation_ = std::make_unique<QVariantAnimation>();
    QObject::connect(animation_.get(), &QVariantAnimation::valueChanged,
                     [this](const QVariant& value) { MoveView(value.toInt()); });
  }
  animation_->setStartValue(scroll_);
  animation_->setEndValue(target_);
  animation_->setDuration(200);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  animation_->start();
}

int ListBox::ItemOffset(int index) const {
  const Control* item = ItemAt(index);
  if (!item) return -1;
  const QRect inner = InnerRect();
  // Adding the scroll position undoes the shift of the layout: with the inner top at 10, scrolled
  // by 50, an item at -20 lies 20 into the content.
  return axis_ == Axis::kVertical ? item->rect().top() - inner.top() + scroll_
                                  : item->rect().left() - inner.left() + scroll_;
}

void ListBox::EnsureVisible(const Control& control, bool animated) {
  const QRect inner = InnerRect();
  const QRect shown = control.rect();
  const bool vertical = axis_ == Axis::kVertical;
  // Offsets from the start of the content.
  const int start = (vertical ? shown.top() - inner.top() : shown.left() - inner.left()) + scroll_;
  const int length = vertical ? shown.height() : shown.width();
  // Starts from the target, so a call during an animation builds on where the view will end.
  int pos = target_;
  // The end is handled first and the start second, so the start wins for a control larger than the
  // view. With a view of 100 at position 0, a control at 150 of length 40 moves it to 90.
  if (start + length > pos + view_) pos = start + length - view_;
  if (start < pos) pos = start;
  if (pos != target_) SetScrollPos(pos, animated);
}

bool ListBox::SelectItem(int index, bool notify) {
  if (index < 0 || index >= Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    // The index counts all children, but only list elements can show a selection.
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
  // Half a pixel per unit, with the sign turned: a delta of -120 scrolls 60 pixels forward.
  if (wheelScrolling_) ScrollBy(-delta / 2, false);
}

void ListBox::LayoutChildren(QRect inner) {
  view_ = axis_ == Axis::kVertical ? inner.height() : inner.width();
  // Laid out without offset first, since the content length must be known before the scroll
  // position can be limited.
  content_ = LayoutLinear(*this, inner, axis_, 0, false).contentLength;
  if (lastItemToStart_ && Count() > 0) {
    const QRect last = ItemAt(Count() - 1)->rect();
    const int lastStart =
        axis_ == Axis::kVertical ? last.top() - inner.top() : last.left() - inner.left();
    // With the last item starting at 300 and a view of 200 the content becomes 500, so the range
    // of 300 just brings that item to the start.
    content_ = std::max(content_, lastStart + view_);
  }
  // The content may have shrunk or the view grown since the last layout.
  scroll_ = std::clamp(scroll_, 0, scrollRange());
  target_ = std::clamp(target_, 0, scrollRange());
  if (scroll_ != 0) LayoutLinear(*this, inner, axis_, scroll_, false);
}

void ListBox::PaintChildren(QPainter& painter) {
  painter.save();
  painter.setClipRect(InnerRect(), Qt::IntersectClip);
  Box::PaintChildren(painter);
  painter.restore();
  // Past this check the content is longer than the view, so the divisions below cannot be by zero.
  // The clip is already lifted, which lets the bar lie in the padding.
  if (!scrollBar_ || scrollRange() <= 0) return;
  // A thin bar along the far edge (the near one when asked), in the padding when there is
  // room, so that it does not run over the content.
  const QRect inner = InnerRect();
  const double share = double(view_) / content_;
  const double start = double(scroll_) / content_;
  QRect thumb;
  if (axis_ == Axis::kVertical) {
    const int side = scrollBarAtStart_ ? padding().left() : padding().right();
    int x = scrollBarAtStart_ ? inner.left() : inner.right() - 3;
    if (side >= 8)
      x = scrollBarAtStart_ ? inner.left() - side / 2 - 2 : inner.right() + side / 2 - 1;
    thumb = QRect(x, inner.top() + int(start * inner.height()), 4,
                  std::max(8, int(share * inner.height())));
  } else {
    thumb = QRect(inner.left() + int(start * inner.width()), inner.bottom() - 3,
                  std::max(8, int(share * inner.width())), 4);
  }
  painter.fillRect(thumb, QColor(255, 255, 255, 90));
}

void ListContainerElement::Activate() {
  if (!IsEnabled()) return;
  if (auto* list = dynamic_cast<ListBox*>(parent())) list->SelectItem(list->IndexOf(this));
  Control::Activate();
}

void ListContainerElement::MouseUp(QPoint /*point*/, bool inside) {
  // Read before the state is cleared; a release counts as a click only if the press began on this
  // item.
  const bool wasPushed = pushed();
  SetPushed(false);
  if (wasPushed && inside) Activate();
}

void ListContainerElement::PaintStateImages(QPainter& painter) {
  if (selected_ && DrawImage(painter, StateImage(ImageState::kSelected), rect_)) return;
  Control::PaintStateImages(painter);
}

}  // namespace kit
