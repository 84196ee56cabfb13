/*
 * Draws pictograms as vector strokes and fills through the caller's painter. The single-colour
 * glyphs pass through OnGrid, which scales a 24 x 24 grid onto the target box, sets a round pen
 * and runs the drawing inside a save/restore pair. The drawings therefore use fixed grid
 * coordinates and take their colour from the current pen, as the helpers for dots and filled
 * shapes do. Link picks such a drawing from a table by name. Emblem stands apart: it has its own
 * colours and works in a unit square.
 */
#include "Glyphs.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include "Effects.h"
#include "Palette.h"

namespace skinart::glyph {
namespace {

// Maps the 24 x 24 design grid onto `box` for the duration of `draw`; `stroke` stays in the
// caller's logical units.
void OnGrid(QPainter& p, const QRectF& box, const QColor& color, double stroke,
            const std::function<void(QPainter&)>& draw) {
  // Transform, pen and brush are all changed below; the matching restore gives the caller its
  // painter back untouched, whatever `draw` sets.
  p.save();
  p.translate(box.topLeft());
  // The pen width is scaled along with the shapes, so it is divided by k first. In a box 20 wide,
  // k is 20 / 24 = 0.833, and a stroke of 1.7 becomes 2.04 grid units, which lands as 1.7 again.
  // Only the width counts here: a box that is not square stretches lines unevenly, and the width
  // must not be zero.
  const double k = box.width() / 24.0;
  p.scale(k, box.height() / 24.0);
  QPen pen(color, stroke / k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  draw(p);
  p.restore();
}

void Dot(QPainter& p, QPointF c, double r) {
  p.save();
  // The colour has to be read before the next line, because setting Qt::NoPen replaces the pen and
  // its colour. The save/restore pair then brings back the outline pen for the strokes that
  // follow.
  p.setBrush(p.pen().color());
  p.setPen(Qt::NoPen);
  p.drawEllipse(c, r, r);
  p.restore();
}

void FillPath(QPainter& p, const QPainterPath& path) {
  p.save();
  // Same order as in Dot: take the pen's colour first, then drop the pen, so that the shape is
  // filled without an outline and keeps its exact size.
  p.setBrush(p.pen().color());
  p.setPen(Qt::NoPen);
  p.drawPath(path);
  p.restore();
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  // The first point opens the path and the others add edges; the closing edge comes from
  // closeSubpath, so callers do not repeat the first point.
  for (const QPointF& pt : points) {
    if (first)
      path.moveTo(pt);
    else
      path.lineTo(pt);
    first = false;
  }
  path.closeSubpath();
  return path;
}

// --- community links, each on the 24 grid ---

void Facebook(QPainter& p) {
  QPainterPath f;
  f.moveTo(11, 20);
  f.lineTo(11, 10);
  f.quadTo(11, 5, 16, 5);
  p.drawPath(f);
  p.drawLine(QPointF(8, 11), QPointF(15, 11));
}

void FacebookGroup(QPainter& p) {
  p.drawEllipse(QPointF(9, 9), 2.6, 2.6);
  p.drawEllipse(QPointF(16, 10), 2.2, 2.2);
  QPainterPath a;
  a.moveTo(3.5, 19);
  a.quadTo(4, 13.5, 9, 13.5);
  a.quadTo(14, 13.5, 14.5, 19);
  p.drawPath(a);
  QPainterPath b;
  b.moveTo(16.5, 14);
  b.quadTo(20, 14.3, 20.5, 18.5);
  p.drawPath(b);
}

void Youtube(QPainter& p) {
  p.drawRoundedRect(QRectF(3, 6.5, 18, 11), 3.5, 3.5);
  // The play mark is filled while the frame is only stroked; both are centred on y = 12, the frame
  // running from 6.5 to 17.5.
  FillPath(p, Polygon({{10.2, 9.3}, {15, 12}, {10.2, 14.7}}));
}

void Discord(QPainter& p) {
  QPainterPath body;
  // The outline runs clockwise from the upper left and ends on its starting point. It mirrors
  // about x = 12, as do the eyes at 12 - 2.7 and 12 + 2.7, so a changed point needs its partner
  // changed too.
  body.moveTo(6, 7.5);
  body.quadTo(12, 5, 18, 7.5);
  body.quadTo(21, 12, 20, 17);
  body.quadTo(18, 18.8, 15.5, 19);
  body.lineTo(14.5, 17.2);
  body.quadTo(12, 17.8, 9.5, 17.2);
  body.lineTo(8.5, 19);
  body.quadTo(6, 18.8, 4, 17);
  body.quadTo(3, 12, 6, 7.5);
  p.drawPath(body);
  Dot(p, {9.3, 12.6}, 1.5);
  Dot(p, {14.7, 12.6}, 1.5);
}

void Twitter(QPainter& p) {
  p.drawLine(QPointF(5.5, 5), QPointF(18.5, 19));
  p.drawLine(QPointF(18.5, 5), QPointF(5.5, 19));
}

void Instagram(QPainter& p) {
  p.drawRoundedRect(QRectF(4.5, 4.5, 15, 15), 4.5, 4.5);
  p.drawEllipse(QPointF(12, 12), 3.4, 3.4);
  Dot(p, {16.4, 7.6}, 1.1);
}

void Reddit(QPainter& p) {
  p.drawEllipse(QPointF(12, 14.5), 7.5, 5);
  Dot(p, {9.3, 14}, 1.3);
  Dot(p, {14.7, 14}, 1.3);
  p.drawLine(QPointF(12, 9.5), QPointF(13.5, 4.5));
  p.drawLine(QPointF(13.5, 4.5), QPointF(16.5, 5.3));
  Dot(p, {17.6, 5.6}, 1.4);
}

void Cafe(QPainter& p) {
  QPainterPath cup;
  cup.moveTo(5, 10);
  cup.lineTo(16, 10);
  cup.lineTo(16, 14);
  cup.quadTo(16, 19, 10.5, 19);
  cup.quadTo(5, 19, 5, 14);
  cup.closeSubpath();
  p.drawPath(cup);
  QPainterPath handle;
  handle.moveTo(16, 11.5);
  handle.quadTo(20, 11.5, 19.5, 14);
  handle.quadTo(19, 16, 16, 16);
  p.drawPath(handle);
  // One path holds both wisps: the second moveTo starts a new subpath, so no line joins them.
  QPainterPath steam;
  steam.moveTo(9, 7.5);
  steam.quadTo(8, 6, 9, 4.5);
  steam.moveTo(12.5, 7.5);
  steam.quadTo(11.5, 6, 12.5, 4.5);
  p.drawPath(steam);
}

void Shield(QPainter& p) {
  QPainterPath s;
  s.moveTo(12, 3.5);
  s.lineTo(19, 6);
  s.lineTo(19, 11.5);
  s.quadTo(19, 17.5, 12, 20.5);
  // Mirrors the curve before it about x = 12; closeSubpath then draws the last edge back up to the
  // top point.
  s.quadTo(5, 17.5, 5, 11.5);
  s.lineTo(5, 6);
  s.closeSubpath();
  p.drawPath(s);
  p.drawLine(QPointF(12, 8), QPointF(12, 16));
  p.drawLine(QPointF(8.5, 11.5), QPointF(15.5, 11.5));
}

void Card(QPainter& p) {
  p.drawRoundedRect(QRectF(3.5, 6, 17, 12), 2.5, 2.5);
  p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
  p.drawLine(QPointF(7, 14.5), QPointF(11, 14.5));
}

void Vk(QPainter& p) {
  QPainterPath v;
  v.moveTo(3.5, 8);
  v.lineTo(7.5, 16.5);
  v.lineTo(11.5, 8);
  p.drawPath(v);
  p.drawLine(QPointF(14, 7.5), QPointF(14, 16.5));
  QPainterPath k;
  k.moveTo(20, 7.5);
  k.lineTo(14.5, 12);
  k.lineTo(20, 16.5);
  p.drawPath(k);
}

void Weibo(QPainter& p) {
  p.drawEllipse(QPointF(11, 14.5), 7.5, 5);
  p.drawEllipse(QPointF(10, 15), 2.6, 2);
  QPainterPath arc;
  arc.moveTo(15, 4.5);
  arc.quadTo(20.5, 5, 20, 10.5);
  p.drawPath(arc);
}

void Bilibili(QPainter& p) {
  p.drawRoundedRect(QRectF(3.5, 8, 17, 12), 3.5, 3.5);
  p.drawLine(QPointF(8, 4), QPointF(10, 8));
  p.drawLine(QPointF(16, 4), QPointF(14, 8));
  p.drawLine(QPointF(8.5, 12.5), QPointF(8.5, 14.5));
  p.drawLine(QPointF(15.5, 12.5), QPointF(15.5, 14.5));
}

void Note(QPainter& p) {
  p.drawLine(QPointF(13, 4.5), QPointF(13, 16));
  p.drawEllipse(QPointF(9.8, 16.5), 3.2, 3.2);
  QPainterPath flag;
  flag.moveTo(13, 4.5);
  flag.quadTo(14, 8.5, 18.5, 8.5);
  p.drawPath(flag);
}

void Camera(QPainter& p) {
  p.drawRoundedRect(QRectF(3.5, 10, 12, 9.5), 2.5, 2.5);
  p.drawPath(Polygon({{15.5, 13}, {20.5, 10.5}, {20.5, 19}, {15.5, 16.5}}));
  p.drawEllipse(QPointF(7, 6.3), 2.3, 2.3);
  p.drawEllipse(QPointF(12.5, 6), 2.8, 2.8);
}

void Paw(QPainter& p) {
  // The lambda is called on the spot, only to build the pad's path as an argument. Dot draws
  // circles, so the wider pad (4.6 by 3.8) needs FillPath.
  FillPath(p, [] {
    QPainterPath pad;
    pad.addEllipse(QPointF(12, 15.5), 4.6, 3.8);
    return pad;
  }());
  Dot(p, {6.3, 10.8}, 1.8);
  Dot(p, {9.6, 7}, 1.9);
  Dot(p, {14.4, 7}, 1.9);
  Dot(p, {17.7, 10.8}, 1.8);
}

void Question(QPainter& p) {
  p.drawEllipse(QPointF(12, 12), 9, 9);
  QPainterPath q;
  q.moveTo(9.3, 9.6);
  // Two curves form the hook: the first arches over from x = 9.3 to 14.7, the second swings back
  // to the centre line, where the dot sits below it.
  q.cubicTo(9.3, 6.2, 14.7, 6.2, 14.7, 9.6);
  q.cubicTo(14.7, 11.8, 12, 11.8, 12, 14.2);
  p.drawPath(q);
  Dot(p, {12, 17.3}, 1.2);
}

}  // namespace

void Gear(QPainter& p, const QRectF& box, const QColor& color, double stroke) {
  OnGrid(p, box, color, stroke, [](QPainter& q) {
    // Eight teeth: the outline alternates between the tooth and the root radius.
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i) {
      // Four points per tooth make 32 steps of 11.25 degrees. The half step back centres the first
      // tooth on angle 0: points 0 and 1 lie at -5.625 and +5.625 degrees on radius 9, points 2
      // and 3 at 16.875 and 28.125 on radius 7, and point 4 starts the next tooth, centred on 45
      // degrees.
      const double a = (i - 0.5) * std::numbers::pi * 2 / (teeth * 4);
      const double r = (i % 4 == 0 || i % 4 == 1) ? 9.0 : 7.0;
      const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
      if (i == 0)
        gear.moveTo(pt);
      else
        gear.lineTo(pt);
    }
    gear.closeSubpath();
    q.drawPath(gear);
    q.drawEllipse(QPointF(12, 12), 3, 3);
  });
}

void Minus(QPainter& p, const QRectF& box, const QColor& color, double stroke) {
  OnGrid(p, box, color, stroke, [](QPainter& q) { q.drawLine(QPointF(6, 12), QPointF(18, 12)); });
}

void Cross(QPainter& p, const QRectF& box, const QColor& color, double stroke) {
  OnGrid(p, box, color, stroke, [](QPainter& q) {
    q.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
    q.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
  });
}

void Play(QPainter& p, const QRectF& box, const QColor& color) {
  OnGrid(p, box, color, 1.0, [](QPainter& q) {
    QPainterPath tri = Polygon({{8.5, 6}, {18.5, 12}, {8.5, 18}});
    // Replaces OnGrid's pen with one of 1.6 grid units, so this outline grows with the box: in a
    // box 48 wide it is 3.2 logical units. Stroked around the filled triangle, it rounds the
    // corners and adds 0.8 grid units on each side.
    q.setPen(QPen(q.pen().color(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    q.setBrush(q.pen().color());
    q.drawPath(tri);
  });
}

void Pause(QPainter& p, const QRectF& box, const QColor& color) {
  OnGrid(p, box, color, 1.0, [&color](QPainter& q) {
    // With no pen the stroke passed to OnGrid has no effect, and the pen no longer holds the
    // colour, hence the captured `color`. Capturing by reference works because OnGrid runs the
    // lambda before it returns.
    q.setPen(Qt::NoPen);
    q.setBrush(color);
    q.drawRoundedRect(QRectF(7, 6, 3.6, 12), 1.2, 1.2);
    q.drawRoundedRect(QRectF(13.4, 6, 3.6, 12), 1.2, 1.2);
  });
}

void Download(QPainter& p, const QRectF& box, const QColor& color, double stroke) {
  OnGrid(p, box, color, stroke, [](QPainter& q) {
    q.drawLine(QPointF(12, 4.5), QPointF(12, 14.5));
    QPainterPath head;
    head.moveTo(7.5, 10.5);
    head.lineTo(12, 15);
    // The arrow head is an open path, so no line joins its two outer ends.
    head.lineTo(16.5, 10.5);
    q.drawPath(head);
    q.drawLine(QPointF(5.5, 19), QPointF(18.5, 19));
  });
}

void Check(QPainter& p, const QRectF& box, const QColor& color, double stroke) {
  OnGrid(p, box, color, stroke, [](QPainter& q) {
    QPainterPath c;
    c.moveTo(6, 12.5);
    c.lineTo(10.2, 16.5);
    c.lineTo(18, 7.5);
    q.drawPath(c);
  });
}

void Folder(QPainter& p, const QRectF& box, const QColor& color, double stroke) {
  OnGrid(p, box, color, stroke, [](QPainter& q) {
    QPainterPath f;
    f.moveTo(3.5, 7);
    f.quadTo(3.5, 5.5, 5, 5.5);
    f.lineTo(9.5, 5.5);
    f.lineTo(11.5, 7.5);
    f.lineTo(19, 7.5);
    f.quadTo(20.5, 7.5, 20.5, 9);
    f.lineTo(20.5, 17);
    f.quadTo(20.5, 18.5, 19, 18.5);
    f.lineTo(5, 18.5);
    f.quadTo(3.5, 18.5, 3.5, 17);
    f.closeSubpath();
    q.drawPath(f);
    q.drawLine(QPointF(3.5, 10.5), QPointF(20.5, 10.5));
  });
}

void Info(QPainter& p, const QRectF& box, const QColor& color, double stroke) {
  OnGrid(p, box, color, stroke, [](QPainter& q) {
    q.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    q.drawLine(QPointF(12, 11), QPointF(12, 17));
    // The dot ends at y = 9 (7.4 + 1.6) and the stem starts at 11; the round cap takes half a
    // stroke out of that gap, so a much thicker pen would join them.
    Dot(q, {12, 7.4}, 1.6);
  });
}

void Emblem(QPainter& p, const QRectF& box) {
  p.save();
  p.translate(box.topLeft());
  // From here on all lengths, including pen widths, corner radii and gradient ends, are fractions
  // of the box.
  p.scale(box.width(), box.height());
  // The tile.
  QLinearGradient tile(0, 0, 0, 1);
  tile.setColorAt(0.0, look::kEmblemTop);
  tile.setColorAt(1.0, look::kEmblemBottom);
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(0.02, 0.02, 0.96, 0.96), 0.22, 0.22);
  p.setBrush(Qt::NoBrush);
  // The rim is 0.03 wide around a rectangle inset by 0.035, so its outer edge falls at 0.035 -
  // 0.015 = 0.02, just on the tile's edge. Changing the width alone would move it off that edge.
  p.setPen(QPen(QColor(255, 255, 255, 40), 0.03));
  p.drawRoundedRect(QRectF(0.035, 0.035, 0.93, 0.93), 0.2, 0.2);
  // The V: two arms meeting low in the tile, like a valley between peaks.
  QLinearGradient v(0, 0.24, 0, 0.8);
  v.setColorAt(0.0, QColor(255, 255, 255));
  v.setColorAt(1.0, QColor(0xD6, 0xDE, 0xF0));
  p.setPen(Qt::NoPen);
  p.setBrush(v);
  p.drawPath(Polygon({{0.17, 0.25},
                      {0.355, 0.25},
                      {0.5, 0.6},
                      {0.645, 0.25},
                      {0.83, 0.25},
                      {0.585, 0.8},
                      {0.415, 0.8}}));
  // The star over the valley.
  p.setBrush(look::kAccentTop);
  // A four-pointed diamond in the gap between the arms: it ends at y = 0.34, above the notch of
  // the V at 0.6. The pen is still off, so only the fill is drawn.
  p.drawPath(Polygon({{0.5, 0.13}, {0.565, 0.235}, {0.5, 0.34}, {0.435, 0.235}}));
  p.restore();
}

bool Link(QPainter& p, const std::string& name, const QRectF& box, const QColor& color,
          double stroke) {
  using Draw = void (*)(QPainter&);
  // Built once, on the first call. Keys are matched exactly, including case: "Reddit" is found,
  // "reddit" is not. The drawings capture nothing, so plain function pointers are enough.
  static const std::map<std::string, Draw> kLinks = {
      {"facebook", Facebook},
      {"facebookgroup", FacebookGroup},
      {"youtube", Youtube},
      {"discord", Discord},
      {"twitter", Twitter},
      {"Instagram", Instagram},
      {"Reddit", Reddit},
      {"cafenaver", Cafe},
      {"Bahamut", Shield},
      {"mycard", Card},
      {"vk", Vk},
      {"weibo", Weibo},
      {"bilibili", Bilibili},
      {"douyin", Note},
      {"kuaishou", Camera},
      {"tieba", Paw},
      {"faq", Question},
  };
  const auto it = kLinks.find(name);
  // An unknown name returns before the painter is touched.
  if (it == kLinks.end()) return false;
  OnGrid(p, box, color, stroke, it->second);
  return true;
}

}  // namespace skinart::glyph
