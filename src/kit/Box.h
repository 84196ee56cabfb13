// A container: children laid over each other inside its padding (each aligned by its own
// halign/valign), plus the child list operations every container shares. VBox, HBox, TabBox
// and ListBox change only the layout. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "kit/Control.h"

namespace kit {

class Box : public Control {
 public:
  const char* ClassName() const override { return "Box"; }
  bool IsContainer() const override { return true; }

  // Takes ownership. An index past the end appends; false for a null control.
  bool Add(std::unique_ptr<Control> control);
  bool AddAt(std::unique_ptr<Control> control, int index);
  // Destroys the child; false when it is not a child of this box.
  bool Remove(Control* control);
  void RemoveAll();
  // Moves the child at `from` to index `to`; false when either is out of range.
  bool MoveChild(int from, int to);
  int Count() const { return static_cast<int>(children_.size()); }
  // Null for an index out of range.
  Control* ItemAt(int index) const;
  int IndexOf(const Control* control) const;

  Insets padding() const { return padding_; }
  void SetPadding(Insets padding) {
    padding_ = padding;
    Relayout();
  }
  int childMargin() const { return childMargin_; }
  void SetChildMargin(int margin) {
    childMargin_ = margin;
    Relayout();
  }

  Control* FindByName(const std::string& name) override;
  Control* HitTest(QPoint point) override;
  void SetRect(QRect rect) override;
  QSize EstimateSize(QSize available) const override;
  void Paint(QPainter& painter) override;

 protected:
  // Places the children inside `inner` (the rectangle less padding).
  virtual void LayoutChildren(QRect inner);
  virtual void PaintChildren(QPainter& painter);
  // The area children are clipped to and hit in.
  QRect InnerRect() const { return rect_.marginsRemoved(padding_); }

 private:
  std::vector<std::unique_ptr<Control>> children_;
  Insets padding_;
  int childMargin_ = 0;
};

// Places a floating child ("pos" relative to the container's top-left corner).
QRect FloatRect(const Control& child, QRect parent);
// Size of `child` in a free area: fixed, auto (its estimate) or stretch (the area less
// margins), within its limits.
QSize ChildSize(const Control& child, QSize area);

}  // namespace kit
