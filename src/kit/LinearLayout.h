// Lays children out one after another along an axis: fixed and auto sizes first, the rest of
// the room shared among the stretching children, margins and the container's childmargin
// (which may be negative, so children overlap) in between. Used by VBox, HBox and ListBox.
#pragma once

#include <QRect>
#include <vector>

namespace kit {

class Box;
class Control;

enum class Axis { kVertical, kHorizontal };

struct LinearResult {
  int contentLength = 0;  // along the axis, children, margins and child margins
};

// `offset` moves every child back along the axis (a list scrolled by that many pixels).
// `shareRoom` false (lists): stretching children take their estimate instead of a share.
LinearResult LayoutLinear(Box& box, QRect inner, Axis axis, int offset, bool shareRoom);
// The auto size of a linear box: children summed along the axis, the widest across.
QSize EstimateLinear(const Box& box, QSize available, Axis axis);

}  // namespace kit
