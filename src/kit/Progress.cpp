/*
 * Turns the value into a filled part of the rectangle and paints it over the control's own images.
 */
#include "kit/Progress.h"

#include <QPainter>
#include <algorithm>

namespace kit {

void Progress::SetValue(int value) {
  if (value == value_) return;
  value_ = value;
  Invalidate();
}

QRect Progress::FillRect() const {
  // An empty or reversed range fills nothing, which also avoids dividing by zero.
  if (max_ <= min_) return {};
  const double part = std::clamp(double(value_ - min_) / (max_ - min_), 0.0, 1.0);
  if (horizontal_) {
    // Rounds to the nearest pixel: 25 of 0..100 on a width of 50 is 12.5, so 13.
    const int w = int(rect_.width() * part + 0.5);
    return QRect(fromRight_ ? rect_.right() + 1 - w : rect_.left(), rect_.top(), w, rect_.height());
  }
  const int h = int(rect_.height() * part + 0.5);
  return QRect(rect_.left(), rect_.bottom() + 1 - h, rect_.width(), h);
}

void Progress::PaintStateImages(QPainter& painter) {
  Control::PaintStateImages(painter);
  const QRect fill = FillRect();
  if (fill.isEmpty()) return;
  if (!progressImage_.empty()) {
    painter.save();
    // The image is laid over the whole bar and clipped, so it is uncovered rather than squeezed as
    // the value grows.
    painter.setClipRect(fill, Qt::IntersectClip);
    DrawImage(painter, progressImage_, rect_);
    painter.restore();
  } else if (progressColor_.isValid()) {
    painter.fillRect(fill, progressColor_);
  }
}

}  // namespace kit
