/*
 * Places the children of a box in a row along one axis, with the same code for vertical and
 * horizontal. Each visible, non-floating child first becomes an Item whose sizes are named by main
 * and cross direction. LayoutLinear then settles the lengths, shares the rest among the stretching
 * children and sets the rectangles. EstimateLinear adds up the same items without moving anything.
 */
#include "kit/LinearLayout.h"

#include <algorithm>

#include "kit/Box.h"

namespace kit {

namespace {

// One child seen from the axis: "main" and "before/after" run along it, "cross" runs across it.
// For a vertical box main is the height and crossBefore the left margin. The field order must
// match the initializer lists in MakeItem.
struct Item {
  Control* control;
  SizeSpec main, cross;
  int mainMin, mainMax, crossMin, crossMax;
  int marginBefore, marginAfter, crossBefore, crossAfter;
  int length = 0;
};

// A control with text or an image and no size given sizes to its content along the axis;
// containers and empty controls stretch.
SizeSpec MainSpec(const Control& c, SizeSpec size) {
  // A size that was set, even to stretch, is kept as it is.
  if (size.specified || c.IsContainer()) return size;
  const bool content =
      !c.Text().empty() || !c.bkImage().empty() || !c.StateImage(ImageState::kNormal).empty();
  return content ? SizeSpec{SizeKind::kAuto, 0, false} : size;
}

Item MakeItem(Control& c, Axis axis) {
  const Insets m = c.margin();
  if (axis == Axis::kVertical) {
    return {&c,
            MainSpec(c, c.height()),
            c.width(),
            c.minHeight(),
            c.maxHeight(),
            c.minWidth(),
            c.maxWidth(),
            m.top(),
            m.bottom(),
            m.left(),
            m.right()};
  }
  return {&c,
          MainSpec(c, c.width()),
          c.height(),
          c.minWidth(),
          c.maxWidth(),
          c.minHeight(),
          c.maxHeight(),
          m.left(),
          m.right(),
          m.top(),
          m.bottom()};
}

int Along(QSize size, Axis axis) { return axis == Axis::kVertical ? size.height() : size.width(); }
int Across(QSize size, Axis axis) { return axis == Axis::kVertical ? size.width() : size.height(); }
// The inverse of Along and Across: puts the two lengths back into width and height order.
QSize Make(int along, int across, Axis axis) {
  return axis == Axis::kVertical ? QSize(across, along) : QSize(along, across);
}

std::vector<Item> Items(const Box& box, Axis axis) {
  std::vector<Item> items;
  for (int i = 0; i < box.Count(); ++i) {
    Control* c = box.ItemAt(i);
    // Hidden and floating children take no room, and no child margin is counted for them.
    if (c->visible() && !c->isFloat()) items.push_back(MakeItem(*c, axis));
  }
  return items;
}

}  // namespace

LinearResult LayoutLinear(Box& box, QRect inner, Axis axis, int offset, bool shareRoom) {
  std::vector<Item> items = Items(box, axis);
  const int room = Along(inner.size(), axis);
  const int crossRoom = Across(inner.size(), axis);
  // There is one gap fewer than there are items. A negative child margin lowers the sum and so
  // leaves more room to share.
  int used = items.empty() ? 0 : box.childMargin() * static_cast<int>(items.size() - 1);
  int stretching = 0;
  for (Item& item : items) {
    used += item.marginBefore + item.marginAfter;
    const int crossAvail = crossRoom - item.crossBefore - item.crossAfter;
    if (item.main.kind == SizeKind::kFixed) {
      item.length = item.main.value;
    } else if (item.main.kind == SizeKind::kAuto || !shareRoom) {
      item.length = Along(item.control->EstimateSize(Make(room, crossAvail, axis)), axis);
    } else {
      ++stretching;
      // The length has to wait until the sizes of all other children are known; only the margins
      // are counted so far.
      continue;
    }
    // std::clamp needs a lower bound that is not above the upper one. Raising the maximum to the
    // minimum ensures that, and lets the minimum win when the two conflict.
    item.length = std::clamp(item.length, item.mainMin, std::max(item.mainMin, item.mainMax));
    used += item.length;
  }
  // The stretching children share what is left; the last one takes the rounding rest.
  int left = std::max(0, room - used);
  for (Item& item : items) {
    if (item.main.kind != SizeKind::kStretch || !shareRoom) continue;
    // Dividing again by the number still waiting spreads the rounding: 100 pixels for three
    // children give 33, then 67 / 2 = 33, then 34. A child stopped by its limits passes the
    // difference on: of 100 pixels for two, a first child capped at 30 leaves 70 for the second.
    const int share = stretching > 1 ? left / stretching : left;
    item.length = std::clamp(share, item.mainMin, std::max(item.mainMin, item.mainMax));
    left -= item.length;
    --stretching;
  }
  // Subtracting the offset shifts the whole row back, so scrolled children can lie before the
  // inner rectangle.
  int position = (axis == Axis::kVertical ? inner.top() : inner.left()) - offset;
  const int crossStart = axis == Axis::kVertical ? inner.left() : inner.top();
  int content = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Item& item = items[i];
    const int crossAvail = crossRoom - item.crossBefore - item.crossAfter;
    int across = crossAvail;
    if (item.cross.kind == SizeKind::kFixed) across = item.cross.value;
    // Estimated only now because the size across can depend on the final length, which the sharing
    // step has just settled.
    if (item.cross.kind == SizeKind::kAuto)
      across = Across(item.control->EstimateSize(Make(item.length, crossAvail, axis)), axis);
    across = std::clamp(across, item.crossMin, std::max(item.crossMin, item.crossMax));
    int crossPos = crossStart + item.crossBefore;
    const bool center = axis == Axis::kVertical ? item.control->halign() == HAlign::kCenter
                                                : item.control->valign() == VAlign::kCenter;
    const bool end = axis == Axis::kVertical ? item.control->halign() == HAlign::kRight
                                             : item.control->valign() == VAlign::kBottom;
    // Alignment shows only when the child is narrower or wider than the room across; one that
    // fills it has no difference to distribute.
    if (center) crossPos += (crossAvail - across) / 2;
    if (end) crossPos += crossAvail - across;
    position += item.marginBefore;
    const QRect rect = axis == Axis::kVertical ? QRect(crossPos, position, across, item.length)
                                               : QRect(position, crossPos, item.length, across);
    item.control->SetRect(rect);
    position += item.length + item.marginAfter;
    // Counted apart from the position, so the returned length does not depend on the offset or the
    // inner rectangle.
    content += item.marginBefore + item.length + item.marginAfter;
    if (i + 1 < items.size()) {
      position += box.childMargin();
      content += box.childMargin();
    }
  }
  return {content};
}

QSize EstimateLinear(const Box& box, QSize available, Axis axis) {
  int along = 0;
  int across = 0;
  const std::vector<Item> items = Items(box, axis);
  for (const Item& item : items) {
    // Stretching children count with their estimate here, since there is no room to share yet.
    int length = item.main.kind == SizeKind::kFixed
                     ? item.main.value
                     : Along(item.control->EstimateSize(available), axis);
    length = std::clamp(length, item.mainMin, std::max(item.mainMin, item.mainMax));
    along += item.marginBefore + length + item.marginAfter;
    int width = item.cross.kind == SizeKind::kFixed
                    ? item.cross.value
                    : Across(item.control->EstimateSize(available), axis);
    across = std::max(across, width + item.crossBefore + item.crossAfter);
  }
  if (items.size() > 1) along += box.childMargin() * static_cast<int>(items.size() - 1);
  const Insets p = box.padding();
  // The children were measured without the box's own padding, so it is added on both axes at the
  // end.
  return Make(along, across, axis) + QSize(p.left() + p.right(), p.top() + p.bottom());
}

}  // namespace kit
