/*
 * Cuts the image and the target into a three by three grid at the corner insets and paints it cell
 * by cell. A cell stretches only as far as its source and target sizes differ.
 */
#include "kit/NineSlice.h"

#include <QPainter>

namespace kit {

void DrawNineSlice(QPainter& painter, const QPixmap& image, QRect target, QMargins corner) {
  const QRectF whole(QPointF(0, 0), QSizeF(image.size()));
  if (corner.isNull()) {
    painter.drawPixmap(QRectF(target), image, whole);
    return;
  }
  // At a ratio of 2, an inset of 8 cuts 16 image pixels in.
  const qreal ratio = image.devicePixelRatio();
  // Source cuts in image pixels, target cuts in logical pixels.
  const qreal sx[4] = {0, corner.left() * ratio, whole.width() - corner.right() * ratio,
                       whole.width()};
  const qreal sy[4] = {0, corner.top() * ratio, whole.height() - corner.bottom() * ratio,
                       whole.height()};
  // A target at 10, 100 wide, with insets of 8 gives 10, 18, 102, 110.
  const qreal tx[4] = {qreal(target.left()), qreal(target.left() + corner.left()),
                       qreal(target.left() + target.width() - corner.right()),
                       qreal(target.left() + target.width())};
  const qreal ty[4] = {qreal(target.top()), qreal(target.top() + corner.top()),
                       qreal(target.top() + target.height() - corner.bottom()),
                       qreal(target.top() + target.height())};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const QRectF source(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1]));
      const QRectF dest(QPointF(tx[col], ty[row]), QPointF(tx[col + 1], ty[row + 1]));
      // A zero inset leaves an empty row or column. A target narrower than its two insets gives
      // the middle a negative width, and it is skipped too.
      if (source.width() > 0 && source.height() > 0 && dest.width() > 0 && dest.height() > 0)
        painter.drawPixmap(dest, image, source);
    }
  }
}

}  // namespace kit
