// A scrolling list of children, laid out vertically or horizontally in their own sizes
// (stretching children take their estimate). Scrolls by pixels, with or without animation;
// selects one ListContainerElement at a time.
#pragma once

#include <algorithm>
#include <memory>

#include "kit/Box.h"
#include "kit/LinearLayout.h"

class QVariantAnimation;

namespace kit {

class ListBox : public Box {
 public:
  ListBox();
  ~ListBox() override;
  const char* ClassName() const override { return "ListBox"; }

  Axis axis() const { return axis_; }
  void SetVertical(bool vertical) {
    axis_ = vertical ? Axis::kVertical : Axis::kHorizontal;
    Relayout();
  }
  void SetScrollBar(bool shown) { scrollBar_ = shown; }
  // Right to left the bar runs along the list's left edge.
  void SetScrollBarAtStart(bool atStart) { scrollBarAtStart_ = atStart; }
  // Off: the mouse wheel leaves the list where it is (a list its owner scrolls itself).
  void SetWheelScrolling(bool on) { wheelScrolling_ = on; }
  // The skin's "hscrollunit": one horizontal scroll step in logical pixels; 0 when not given.
  int hScrollUnit() const { return hScrollUnit_; }
  void SetHScrollUnit(int pixels) { hScrollUnit_ = std::max(0, pixels); }

  // The last item can be scrolled up to the start of the view (a list of sections that a tab
  // list jumps between), leaving room after it.
  void SetLastItemToStart(bool on) {
    lastItemToStart_ = on;
    Relayout();
  }

  // Where the items show: nothing of them is drawn outside it.
  QRect ViewRect() const { return InnerRect(); }

  int scrollPos() const { return scroll_; }
  // Where the view is going: the end of a running animation, else scrollPos().
  int scrollTarget() const { return target_; }
  int scrollRange() const;
  // How far the start of the item at `index` lies from the start of the content; -1 when out
  // of range.
  int ItemOffset(int index) const;
  // Scrolls the least that shows `control` (a descendant) whole, or its start when it is
  // larger than the view.
  void EnsureVisible(const Control& control, bool animated);
  // Moves the view to `pixels` from the start (clamped); with `animated`, over about 200 ms.
  void SetScrollPos(int pixels, bool animated);
  void ScrollBy(int pixels, bool animated) { SetScrollPos(target_ + pixels, animated); }

  int currentIndex() const { return current_; }
  // Selects the item at `index` and fires kItemSelected; false when out of range.
  bool SelectItem(int index, bool notify = true);

  void Wheel(int delta) override;
  QSize EstimateSize(QSize available) const override {
    return EstimateLinear(*this, available, axis_);
  }

 protected:
  void LayoutChildren(QRect inner) override;
  void PaintChildren(QPainter& painter) override;

 private:
  // Moves the view to `pixels` now; fires kScroll when it moved.
  void MoveView(int pixels);

  Axis axis_ = Axis::kVertical;
  bool scrollBar_ = false;
  bool scrollBarAtStart_ = false;
  bool wheelScrolling_ = true;
  bool lastItemToStart_ = false;
  int hScrollUnit_ = 0;
  int scroll_ = 0, target_ = 0, content_ = 0, view_ = 0;
  int current_ = -1;
  std::unique_ptr<QVariantAnimation> animation_;
};

// A list item: a container that a click selects in its list.
class ListContainerElement : public Box {
 public:
  const char* ClassName() const override { return "ListContainerElement"; }
  bool IsClickable() const override { return true; }
  bool selected() const { return selected_; }
  void SetSelected(bool selected) {
    selected_ = selected;
    Invalidate();
  }
  void Activate() override;
  void MouseUp(QPoint point, bool inside) override;

 protected:
  void PaintStateImages(QPainter& painter) override;

 private:
  bool selected_ = false;
};

}  // namespace kit
