/*
 * Keeps an owned, ordered list of children and turns the box's rectangle into theirs. Changes to
 * the list only ask for a new layout through Relayout; the rectangles change when SetRect runs,
 * which places floating children itself and leaves the others to LayoutChildren. Sizes come from
 * ChildSize, which calls EstimateSize for automatic ones, so estimates travel up the tree while
 * rectangles travel down. List order is also drawing order, and HitTest walks it backwards.
 */
#include "kit/Box.h"

#include <QPainter>
#include <algorithm>

#include "kit/WindowBase.h"

namespace kit {

namespace {

// The lower bound wins when the bounds cross: Clamp(5, 10, 8) gives 10.
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

int Extent(SizeSpec size, int estimated, int room) {
  switch (size.kind) {
    case SizeKind::kFixed:
      return size.value;
    case SizeKind::kAuto:
      return estimated;
    case SizeKind::kStretch:
      return room;
  }
  // A kind not handled above is treated like stretch.
  return room;
}

}  // namespace

QRect FloatRect(const Control& child, QRect parent) {
  return child.floatPos().translated(parent.topLeft());
}

// The limits apply after the size is chosen: in an area 200 wide with side margins of 10 and 20
// the room is 170, so a stretched child with a maxWidth of 100 becomes 100 wide.
QSize ChildSize(const Control& child, QSize area) {
  const Insets m = child.margin();
  const QSize room(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());
  // An estimate can walk a whole subtree, so it is made only when a dimension is automatic.
  const bool needEstimate =
      child.width().kind == SizeKind::kAuto || child.height().kind == SizeKind::kAuto;
  const QSize estimate = needEstimate ? child.EstimateSize(room) : QSize();
  return {Clamp(Extent(child.width(), estimate.width(), room.width()), child.minWidth(),
                child.maxWidth()),
          Clamp(Extent(child.height(), estimate.height(), room.height()), child.minHeight(),
                child.maxHeight())};
}

bool Box::Add(std::unique_ptr<Control> control) { return AddAt(std::move(control), Count()); }

bool Box::AddAt(std::unique_ptr<Control> control, int index) {
  if (!control) return false;
  control->SetParent(this);
  index = Clamp(index, 0, Count());
  children_.insert(children_.begin() + index, std::move(control));
  Relayout();
  return true;
}

bool Box::Remove(Control* control) {
  const int index = IndexOf(control);
  if (index < 0) return false;
  // Must come before the erase, which destroys the child: the window is handed a pointer that
  // still has to be valid here.
  if (WindowBase* w = window()) w->ForgetControls(control);
  children_.erase(children_.begin() + index);
  Relayout();
  return true;
}

bool Box::MoveChild(int from, int to) {
  const int count = Count();
  if (from < 0 || to < 0 || from >= count || to >= count) return false;
  auto item = std::move(children_[from]);
  children_.erase(children_.begin() + from);
  // `to` is the index after the removal: moving 0 to 2 in A,B,C,D leaves B,C,D and then gives
  // B,C,A,D. The largest `to` inserts at the end.
  children_.insert(children_.begin() + to, std::move(item));
  Relayout();
  return true;
}

void Box::RemoveAll() {
  if (WindowBase* w = window()) {
    for (const auto& child : children_) w->ForgetControls(child.get());
  }
  children_.clear();
  Relayout();
}

Control* Box::ItemAt(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return children_[index].get();
}

int Box::IndexOf(const Control* control) const {
  for (int i = 0; i < Count(); ++i) {
    if (children_[i].get() == control) return i;
  }
  return -1;
}

Control* Box::FindByName(const std::string& name) {
  if (Control* self = Control::FindByName(name)) return self;
  for (const auto& child : children_) {
    if (Control* found = child->FindByName(name)) return found;
  }
  return nullptr;
}

Control* Box::HitTest(QPoint point) {
  if (!visible() || !rect_.contains(point)) return nullptr;
  // Later children are drawn on top, so they are hit first.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    // A child that does not take the mouse returns null here, so the search goes on to the
    // siblings beneath it.
    if (Control* hit = (*it)->HitTest(point)) return hit;
  }
  // With its mouse flag off the box itself is passed over, though its children could still be hit
  // above.
  return mouse() ? this : nullptr;
}

void Box::SetRect(QRect rect) {
  rect_ = rect;
  const QRect inner = InnerRect();
  for (const auto& child : children_) {
    // Floating children are placed from the outer rectangle, so padding does not shift them.
    // Hidden children keep their old rectangle.
    if (child->visible() && child->isFloat()) child->SetRect(FloatRect(*child, rect_));
  }
  LayoutChildren(inner);
}

void Box::LayoutChildren(QRect inner) {
  for (const auto& child : children_) {
    if (!child->visible() || child->isFloat()) continue;
    const QSize size = ChildSize(*child, inner.size());
    const Insets m = child->margin();
    const QRect room = inner.marginsRemoved(m);
    int x = room.left();
    if (child->halign() == HAlign::kCenter) x += (room.width() - size.width()) / 2;
    // QRect::right() is the last pixel inside, hence the + 1: a room from 10 with width 100 has
    // right() 109, so a child 30 wide starts at 80.
    if (child->halign() == HAlign::kRight) x = room.right() + 1 - size.width();
    int y = room.top();
    if (child->valign() == VAlign::kCenter) y += (room.height() - size.height()) / 2;
    if (child->valign() == VAlign::kBottom) y = room.bottom() + 1 - size.height();
    child->SetRect(QRect(x, y, size.width(), size.height()));
  }
}

QSize Box::EstimateSize(QSize available) const {
  QSize size = Control::EstimateSize(available);
  for (const auto& child : children_) {
    if (!child->visible() || child->isFloat()) continue;
    const Insets m = child->margin();
    QSize c = ChildSize(*child, QSize(0, 0));
    // In the empty area passed above, a stretched child has no room to fill, so its own estimate
    // stands in for that dimension.
    if (child->width().kind == SizeKind::kStretch)
      c.setWidth(child->EstimateSize(available).width());
    if (child->height().kind == SizeKind::kStretch)
      c.setHeight(child->EstimateSize(available).height());
    // Children overlap, so the largest extent counts rather than the sum: 100x20 and 60x50 need
    // 100x50, before padding.
    size = size.expandedTo(c + QSize(m.left() + m.right(), m.top() + m.bottom()));
  }
  return size + QSize(padding_.left() + padding_.right(), padding_.top() + padding_.bottom());
}

void Box::Paint(QPainter& painter) {
  if (!visible() || rect_.isEmpty()) return;
  Control::Paint(painter);
  painter.save();
  // Intersecting keeps the clip of the enclosing boxes in force; restore() then lifts this one so
  // that later siblings are not cut by it.
  painter.setClipRect(rect_, Qt::IntersectClip);
  PaintChildren(painter);
  painter.restore();
}

void Box::PaintChildren(QPainter& painter) {
  for (const auto& child : children_) child->Paint(painter);
}

}  // namespace kit
