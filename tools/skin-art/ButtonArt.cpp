#include "ButtonArt.h"

#include <QLinearGradient>
#include <string>

#include "ArtWriter.h"
#include "Effects.h"
#include "Glyphs.h"
#include "Palette.h"

namespace skinart {
namespace {

enum class State {
  Normal,    // at rest
  Hovered,   // under the mouse: 8 % lighter
  Pushed,    // pressed: 8 % darker, 1 px lower
  Disabled,  // desaturated, at 45 % opacity
};

struct StateFile {
  State state;
  const char* suffix;
};

// The action button's files say "hover", "push" and "gray".
const StateFile kActionStates[] = {{State::Normal, "normal"},
                                   {State::Hovered, "hover"},
                                   {State::Pushed, "push"},
                                   {State::Disabled, "gray"}};
// Every other button's files say "hovered", "pushed" and "disabled".
const StateFile kStates[] = {{State::Normal, "normal"},
                             {State::Hovered, "hovered"},
                             {State::Pushed, "pushed"},
                             {State::Disabled, "disabled"}};

QColor Shade(const QColor& c, State s) {
  switch (s) {
    case State::Hovered:
      return Mix(c, QColor(255, 255, 255, c.alpha()), look::kHoverLighten);
    case State::Pushed:
      return Mix(c, QColor(0, 0, 0, c.alpha()), look::kPushDarken);
    case State::Disabled:
      return Desaturated(c, 0.0);
    case State::Normal:
      break;
  }
  return c;
}

// The accent body: the warm gradient with a light top edge, in `body`.
void PaintAccentBody(QPainter& p, const QRectF& body, State s) {
  QLinearGradient fill(0, body.top(), 0, body.bottom());
  fill.setColorAt(0.0, Shade(look::kAccentTop, s));
  fill.setColorAt(1.0, Shade(look::kAccentBottom, s));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(body, look::kRadius, look::kRadius);
  // Light catches the top edge; the bottom edge sits in a little shade.
  p.setBrush(Qt::NoBrush);
  QLinearGradient edge(0, body.top(), 0, body.bottom());
  edge.setColorAt(0.0, QColor(255, 255, 255, s == State::Pushed ? 60 : 120));
  edge.setColorAt(0.3, QColor(255, 255, 255, 0));
  edge.setColorAt(0.85, QColor(120, 60, 0, 0));
  edge.setColorAt(1.0, QColor(120, 60, 0, 70));
  p.setPen(QPen(QBrush(edge), 1.0));
  p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), look::kRadius - 0.5, look::kRadius - 0.5);
}

// The main window's action button, 262 x 94: the body floats over a soft shadow and a warm glow.
Render ActionButton(State s) {
  return [s](QSize logical, int scale) {
    QImage image = NewCanvas(logical, scale);
    QPainter p;
    BeginLogical(p, image, scale);
    if (s == State::Disabled) p.setOpacity(look::kDisabledOpacity);
    const double drop = s == State::Pushed ? 1.0 : 0.0;
    const QRectF body(15, 15 + drop, logical.width() - 30, logical.height() - 30);
    const QPainterPath shape = Rounded(body, look::kRadius);
    if (s != State::Disabled) {
      const int glow = s == State::Hovered ? 120 : (s == State::Pushed ? 50 : 80);
      p.drawImage(QRectF(QPointF(0, 0), logical),
                  SoftShape(logical, scale, shape, WithAlpha(look::kAccentGlow, glow), 14));
    }
    const double offset = s == State::Pushed ? 1.0 : 3.0;
    p.drawImage(QRectF(QPointF(0, 0), logical),
                SoftShape(logical, scale, shape.translated(0, offset), QColor(0, 0, 0, 110),
                          s == State::Pushed ? 4 : 8));
    PaintAccentBody(p, body, s);
    p.end();
    return image;
  };
}

// Dialog confirm button, stretched by 9-slice: the accent body filling the image.
Render AccentButton(State s) {
  return [s](QSize logical, int scale) {
    QImage image = NewCanvas(logical, scale);
    QPainter p;
    BeginLogical(p, image, scale);
    if (s == State::Disabled) p.setOpacity(look::kDisabledOpacity);
    PaintAccentBody(p, QRectF(QPointF(0, 0), logical), s);
    p.end();
    return image;
  };
}

// Dialog secondary button: an outline that fills faintly under the mouse.
Render OutlineButton(State s) {
  return [s](QSize logical, int scale) {
    QImage image = NewCanvas(logical, scale);
    QPainter p;
    BeginLogical(p, image, scale);
    const QRectF body = QRectF(QPointF(0, 0), logical).adjusted(0.5, 0.5, -0.5, -0.5);
    const int fill = s == State::Hovered ? 20 : (s == State::Pushed ? 36 : 0);
    const int line = s == State::Disabled ? 38 : (s == State::Normal ? 102 : 153);
    p.setBrush(QColor(255, 255, 255, fill));
    p.setPen(QPen(QColor(255, 255, 255, line), 1.0));
    p.drawRoundedRect(body, look::kRadius - 0.5, look::kRadius - 0.5);
    p.end();
    return image;
  };
}

using GlyphFn = void (*)(QPainter&, const QRectF&, const QColor&);

void DownloadGlyph(QPainter& p, const QRectF& box, const QColor& c) {
  glyph::Download(p, box, c, look::kStroke);
}
void CheckGlyph(QPainter& p, const QRectF& box, const QColor& c) {
  glyph::Check(p, box, c, look::kStroke * 1.2);
}

// The pre-download panel's square buttons (40 x 40): a dark glass tile with a warm glyph.
Render PanelTile(GlyphFn glyph, State s, const QColor& glyphColor) {
  return [=](QSize logical, int scale) {
    QImage image = NewCanvas(logical, scale);
    QPainter p;
    BeginLogical(p, image, scale);
    const QRectF tile = QRectF(QPointF(0, 0), logical).adjusted(0.5, 0.5, -0.5, -0.5);
    // The disabled image is drawn at the class's fade (80 of 255), so it is painted at full
    // strength here and only loses its colour.
    QColor fill = look::kPanel;
    if (s == State::Hovered) fill = QColor(0x2A, 0x33, 0x52, 170);
    if (s == State::Pushed) fill = QColor(0, 0, 0, 150);
    p.setBrush(fill);
    p.setPen(
        QPen(s == State::Hovered ? WithAlpha(look::kAccentTop, 115) : look::kDialogBorder, 1.0));
    p.drawRoundedRect(tile, look::kRadius, look::kRadius);
    p.setPen(QPen(look::kPanelHighlight, 1.0));
    p.drawLine(QPointF(tile.left() + look::kRadius, tile.top() + 1),
               QPointF(tile.right() - look::kRadius, tile.top() + 1));
    QColor c = glyphColor;
    if (s == State::Hovered) c = Mix(c, look::kWhite, 0.2);
    if (s == State::Disabled) c = Mix(Desaturated(c, 0.0), look::kWhite, 0.4);
    const double drop = s == State::Pushed ? 1.0 : 0.0;
    glyph(p, QRectF(8, 8 + drop, logical.width() - 16, logical.height() - 16), c);
    p.end();
    return image;
  };
}

// Pause and continue beside the download's progress bar (24 x 24): a ring with a white glyph.
Render RingButton(GlyphFn glyph, State s) {
  return [=](QSize logical, int scale) {
    QImage image = NewCanvas(logical, scale);
    QPainter p;
    BeginLogical(p, image, scale);
    const QPointF c(logical.width() / 2.0, logical.height() / 2.0);
    const double r = logical.width() / 2.0 - 1.0;
    const int fill = s == State::Hovered ? 30 : (s == State::Pushed ? 56 : 0);
    // Disabled is drawn at the class's fade (80 of 255): full strength here.
    const int ring = s == State::Normal ? 140 : 255;
    p.setBrush(QColor(255, 255, 255, fill));
    p.setPen(QPen(QColor(255, 255, 255, ring), 1.5));
    p.drawEllipse(c, r, r);
    const QColor mark(255, 255, 255, 235);
    glyph(p, QRectF(c.x() - 8, c.y() - 8 + (s == State::Pushed ? 0.5 : 0), 16, 16), mark);
    p.end();
    return image;
  };
}

void WriteSet(ArtWriter& w, const std::string& prefix, QSize size, Render (*make)(State)) {
  for (const StateFile& sf : kStates)
    w.WriteScaled(prefix + sf.suffix + ".png", size, make(sf.state));
}

}  // namespace

void WriteButtons(ArtWriter& w) {
  for (const StateFile& sf : kActionStates)
    w.WriteScaled(std::string("main/img_btn_yellow_262x94_") + sf.suffix + ".png", QSize(262, 94),
                  ActionButton(sf.state));
  WriteSet(w, "public/btn_accent_", QSize(120, 36), AccentButton);
  WriteSet(w, "public/btn_outline_", QSize(120, 36), OutlineButton);

  struct Tile {
    const char* prefix;
    GlyphFn glyph;
  };
  const Tile tiles[] = {{"public/btn_download_predlc_", DownloadGlyph},
                        {"public/btn_continue_predlc_", glyph::Play},
                        {"public/btn_pause_predlc_", glyph::Pause}};
  for (const Tile& t : tiles)
    for (const StateFile& sf : kStates)
      w.WriteScaled(std::string(t.prefix) + sf.suffix + ".png", QSize(40, 40),
                    PanelTile(t.glyph, sf.state, look::kAccentTop));
  w.WriteScaled("main/img_finish.png", QSize(40, 40),
                PanelTile(CheckGlyph, State::Normal, look::kSuccess));

  for (const StateFile& sf : kStates) {
    w.WriteScaled(std::string("public/btn_continue_") + sf.suffix + ".png", QSize(24, 24),
                  RingButton(glyph::Play, sf.state));
    w.WriteScaled(std::string("public/btn_pause_") + sf.suffix + ".png", QSize(24, 24),
                  RingButton(glyph::Pause, sf.state));
  }
}

}  // namespace skinart
