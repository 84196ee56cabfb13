#pragma once
// Pictograms drawn from lines and shapes (no text is baked into the images). Each takes a
// box in logical units; the line glyphs are designed on a 24 x 24 grid and scaled to the box.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <string>

namespace skinart::glyph {

void Gear(QPainter& p, const QRectF& box, const QColor& color, double stroke);
void Minus(QPainter& p, const QRectF& box, const QColor& color, double stroke);
void Cross(QPainter& p, const QRectF& box, const QColor& color, double stroke);
void Play(QPainter& p, const QRectF& box, const QColor& color);
void Pause(QPainter& p, const QRectF& box, const QColor& color);
void Download(QPainter& p, const QRectF& box, const QColor& color, double stroke);
void Check(QPainter& p, const QRectF& box, const QColor& color, double stroke);
void Folder(QPainter& p, const QRectF& box, const QColor& color, double stroke);
void Info(QPainter& p, const QRectF& box, const QColor& color, double stroke);

// The game's emblem: a rounded tile with a white V under a warm star.
void Emblem(QPainter& p, const QRectF& box);

// The community link named `name` (as in the common configuration: "facebook", "discord",
// "faq", ...). Returns false for a name it does not know.
bool Link(QPainter& p, const std::string& name, const QRectF& box, const QColor& color,
          double stroke);

}  // namespace skinart::glyph
