// The arithmetic of fitting a window to its screen: the layout factor that makes a skin fit the
// available area (one factor for both axes, so the aspect holds), sizes through that factor,
// and placing a frame so that it stays inside the available area. Pure functions.
#pragma once

#include <QRect>
#include <QSize>

namespace kit {

// The factor (at most 1) that fits a client of `client` logical pixels plus an unscaled
// `margin` on every side into `available`: 1 when it fits or when either size is empty.
qreal FitScale(QSize client, int margin, QSize available);

// `size` through `factor`, rounded to whole pixels; and back.
QSize ScaledSize(QSize size, qreal factor);
QSize UnscaledSize(QSize size, qreal factor);

// The top-left corner that puts `frame` inside `available`: unchanged when it lies inside,
// moved in from the edges it crosses, and at the top-left of `available` when it is larger
// (the caption then stays on screen). An empty `available` leaves the frame where it is.
QPoint ClampIntoArea(QRect frame, QRect available);

}  // namespace kit
