/*
 * Works out how far a window must shrink to fit its screen, and where to put it.
 */
#include "kit/WindowScale.h"

#include <algorithm>
#include <cmath>

namespace kit {

qreal FitScale(QSize client, int margin, QSize available) {
  if (client.isEmpty() || available.isEmpty()) return 1;
  const qreal width = available.width() - 2 * margin;
  const qreal height = available.height() - 2 * margin;
  if (width <= 0 || height <= 0) return 1;
  // The tighter axis decides: 1200 by 900 with margin 10 in 1020 by 920 gives 1000 / 1200, about
  // 0.83, against 900 / 900.
  return std::min({qreal(1), width / client.width(), height / client.height()});
}

QSize ScaledSize(QSize size, qreal factor) {
  if (factor == 1) return size;
  return QSize(qRound(size.width() * factor), qRound(size.height() * factor));
}

QSize UnscaledSize(QSize size, qreal factor) {
  if (factor == 1 || factor <= 0) return size;
  return QSize(qRound(size.width() / factor), qRound(size.height() / factor));
}

QPoint ClampIntoArea(QRect frame, QRect available) {
  if (available.isEmpty()) return frame.topLeft();
  int x = std::min(frame.x(), available.x() + available.width() - frame.width());
  int y = std::min(frame.y(), available.y() + available.height() - frame.height());
  // Applied last so the left edge wins: 1200 wide in 1000 at 0 gives -200, then 0.
  x = std::max(x, available.x());
  y = std::max(y, available.y());
  return QPoint(x, y);
}

}  // namespace kit
