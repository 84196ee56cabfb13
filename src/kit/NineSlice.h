// Draws an image stretched over a rectangle, keeping its four corners unscaled ("corner"
// insets, logical pixels) and stretching the edges and the middle. Any thread with a painter.
#pragma once

#include <QMargins>
#include <QPixmap>
#include <QRect>

class QPainter;

namespace kit {

void DrawNineSlice(QPainter& painter, const QPixmap& image, QRect target, QMargins corner);

}  // namespace kit
