/*
 * Renders the window's shadow, panels, bars, marks and scroll thumbs, and hands each to the
 * ArtWriter as a file name, a logical size and a Render. A Render is a callable that takes that
 * size and a pixel scale and returns a finished image. Simple shapes are paint functions that
 * Painted wraps with the canvas and painter setup, while the two shadowed images build their own
 * canvas because they combine a blurred layer with sharp drawing. Nothing is shared between images
 * except the palette constants, so the order of the writes does not matter.
 */
#include "ChromeArt.h"

#include <QLinearGradient>
#include <algorithm>
#include <cmath>
#include <string>

#include "ArtWriter.h"
#include "Effects.h"
#include "Glyphs.h"
#include "Palette.h"

namespace skinart {
namespace {

// A Render from a function that only paints in logical units.
template <typename Paint>
Render Painted(Paint paint) {
  // The paint function is captured by copy, so the Render stays valid after the factory that built
  // it has returned. The painter is already scaled when paint runs, so paint works in logical
  // units and can ignore the scale it is given. The painter must end before the image is handed
  // back.
  return [paint](QSize logical, int scale) {
    QImage image = NewCanvas(logical, scale);
    QPainter p;
    BeginLogical(p, image, scale);
    paint(p, logical, scale);
    p.end();
    return image;
  };
}

// The kit's window shadow, a 9-slice with 30 px corners; the window covers the middle, so the
// middle is left clear (a translucent window must not be darkened by its own shadow).
QImage WindowShadow(QSize logical, int scale) {
  // The window is inset by the full blur distance, which leaves that much room on each side for
  // the shadow to fade out.
  const double inset = look::kShadowBlur;
  const QRectF window = QRectF(QPointF(0, 0), logical).adjusted(inset, inset, -inset, -inset);
  QImage image = SoftShape(logical, scale, Rounded(window, 2), look::kShadow, look::kShadowBlur);
  QPainter p;
  p.begin(&image);
  p.scale(scale, scale);
  // Clear mode erases what lies under the rectangle. With the default source-over mode, filling
  // with a transparent colour would change nothing and the shadow would stay in the middle.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.fillRect(window, Qt::transparent);
  p.end();
  return image;
}

// Dialog card, a 9-slice with 20 px corners: 10 px of soft shadow round a 6 px rounded card.
constexpr double kCardMargin = 10.0;

QImage DialogPanel(QSize logical, int scale) {
  const QRectF card =
      QRectF(QPointF(0, 0), logical).adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
  QImage image = NewCanvas(logical, scale);
  QPainter p;
  BeginLogical(p, image, scale);
  // The shadow goes down first and the card covers its centre. Shifting it 2 px down makes the
  // light seem to come from above.
  p.drawImage(QRectF(QPointF(0, 0), logical),
              SoftShape(logical, scale, Rounded(card.translated(0, 2), look::kRadius),
                        QColor(0, 0, 0, 130), 10));
  p.setPen(Qt::NoPen);
  p.setBrush(look::kDialog);
  p.drawRoundedRect(card, look::kRadius, look::kRadius);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(look::kDialogBorder, 1.0));
  // A pen is centred on its path, so insetting by half a unit keeps the 1 px border wholly inside
  // the card. The corner radius shrinks by the same half, so the border stays parallel to the
  // card's edge.
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), look::kRadius - 0.5, look::kRadius - 0.5);
  p.setPen(QPen(look::kPanelHighlight, 1.0));
  // With the card's top at 10, the line sits at 11.5 and covers 11 to 12, directly under the
  // border at 10 to 11. It stops one radius short of each side so that it does not run into the
  // rounded corners.
  p.drawLine(QPointF(card.left() + look::kRadius, card.top() + 1.5),
             QPointF(card.right() - look::kRadius, card.top() + 1.5));
  p.end();
  return image;
}

// The hover popup fills its window: no room for a shadow, the border carries the edge.
void PopupPanel(QPainter& p, QSize logical, int) {
  const QRectF card = QRectF(QPointF(0, 0), logical).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(WithAlpha(look::kDialog, 245));
  p.setPen(QPen(QColor(255, 255, 255, 38), 1.0));
  p.drawRoundedRect(card, look::kRadius, look::kRadius);
}

// Progress: an 8 px track (or the whole height, when lower) centred vertically.
QRectF Track(QSize logical) {
  const double h = std::min<double>(look::kProgressTrack, logical.height());
  // Rounding the top down keeps the track on whole logical pixels and its edges sharp. In a 25 px
  // image an 8 px track leaves 17 px, so it starts at 8 and ends at 16. A 4 px image is filled
  // from top to bottom.
  const double top = std::floor((logical.height() - h) / 2.0);
  return QRectF(0, top, logical.width(), h);
}

Render ProgressBar(QColor fill) {
  return Painted([fill](QPainter& p, QSize logical, int) {
    const QRectF track = Track(logical);
    // The radius is capped at half the track's height, so the ends of a 4 px bar get at most 2 px.
    const double r = std::min(look::kProgressRadius, track.height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, r, r);
  });
}

enum class Mark {
  Normal,           // unselected
  Hovered,          // unselected, under the mouse
  Selected,         // selected
  SelectedHovered,  // selected, under the mouse
  Disabled,         // not available
};

struct MarkFile {
  Mark mark;
  const char* suffix;
};

const MarkFile kMarks[] = {{Mark::Normal, "normal"},
                           {Mark::Hovered, "hovered"},
                           {Mark::Selected, "selected"},
                           {Mark::SelectedHovered, "selected_hovered"},
                           {Mark::Disabled, "disabled"}};

// Radio and check marks: an 18 px mark centred in the left 22 px, the rest clear for the text.
constexpr double kMarkCentreX = 11.0;

bool IsSelected(Mark m) { return m == Mark::Selected || m == Mark::SelectedHovered; }

// Gives the colour of the outline, and also of the filled parts when the mark is selected.
// Unselected states differ only in the opacity of white.
QColor RingColor(Mark m) {
  switch (m) {
    case Mark::Normal:
      return QColor(255, 255, 255, 140);
    case Mark::Hovered:
      return QColor(255, 255, 255, 220);
    case Mark::Selected:
      return look::kAccentTop;
    case Mark::SelectedHovered:
      return Mix(look::kAccentTop, look::kWhite, 0.25);
    case Mark::Disabled:
      return QColor(255, 255, 255, 60);
  }
  return look::kWhite;
}

Render Radio(Mark m) {
  return Painted([m](QPainter& p, QSize logical, int) {
    const QPointF c(kMarkCentreX, logical.height() / 2.0);
    // Half the stroke is taken off because the pen straddles the circle. The ring's outer edge
    // then lies exactly half a mark size from the centre: with an 18 px mark centred at 11, it
    // runs from 2 to 20.
    const double r = look::kMarkSize / 2.0 - look::kStroke / 2.0;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(RingColor(m), look::kStroke));
    p.drawEllipse(c, r, r);
    if (IsSelected(m)) {
      p.setPen(Qt::NoPen);
      p.setBrush(RingColor(m));
      p.drawEllipse(c, 4.5, 4.5);
    }
  });
}

Render CheckMark(Mark m) {
  return Painted([m](QPainter& p, QSize logical, int) {
    const double half = look::kMarkSize / 2.0;
    const QRectF box(kMarkCentreX - half, logical.height() / 2.0 - half, look::kMarkSize,
                     look::kMarkSize);
    const double inset = look::kStroke / 2.0;
    // A selected box is a solid tile with a dark tick on it, so it returns before the outline is
    // drawn. The outline below uses a slightly smaller radius because its path is inset by half
    // the stroke.
    if (IsSelected(m)) {
      p.setPen(Qt::NoPen);
      p.setBrush(RingColor(m));
      p.drawRoundedRect(box, 3.5, 3.5);
      glyph::Check(p, box, look::kEmblemBottom, look::kStroke);
      return;
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(RingColor(m), look::kStroke));
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), 3, 3);
  });
}

Render ScrollThumb(bool hovered, bool vertical) {
  return Painted([=](QPainter& p, QSize logical, int) {
    const QRectF area(QPointF(0, 0), logical);
    const QRectF thumb = area.adjusted(1, 1, -1, -1);
    // Half of the shorter side makes the ends full semicircles. An 8 x 32 vertical image gives a 6
    // x 30 thumb with a radius of 3.
    const double r = (vertical ? thumb.width() : thumb.height()) / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, hovered ? 115 : 64));
    p.drawRoundedRect(thumb, r, r);
  });
}

Render Dot(bool filled) {
  return Painted([filled](QPainter& p, QSize logical, int) {
    const QPointF c(logical.width() / 2.0, logical.height() / 2.0);
    if (filled) {
      p.setPen(Qt::NoPen);
      p.setBrush(look::kWhite);
      p.drawEllipse(c, 4.5, 4.5);
    } else {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
      // The pen adds 0.75 px outside this radius, so the ring reaches 4.75 px, close to the 4.5 px
      // of the filled dot. The two can be swapped without a visible jump in size.
      p.drawEllipse(c, 4, 4);
    }
  });
}

// The pre-download panel's box: dark glass with a light top edge (9-slice, 6 px corners).
void GlassBox(QPainter& p, QSize logical, int) {
  const QRectF box = QRectF(QPointF(0, 0), logical).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(look::kPanel);
  p.setPen(QPen(look::kDialogBorder, 1.0));
  p.drawRoundedRect(box, look::kRadius, look::kRadius);
  p.setPen(QPen(look::kPanelHighlight, 1.0));
  p.drawLine(QPointF(box.left() + look::kRadius, box.top() + 1),
             QPointF(box.right() - look::kRadius, box.top() + 1));
}

}  // namespace

void WriteChrome(ArtWriter& w) {
  w.WriteScaled("public/bk_shadow.png", QSize(64, 64), WindowShadow);
  w.WriteScaled("public/dlg_panel.png", QSize(64, 64), DialogPanel);
  // PopupPanel and GlassBox only paint, so they go through Painted. WindowShadow and DialogPanel
  // already have the signature of a Render and are passed as they are.
  w.WriteScaled("public/popup_panel.png", QSize(32, 32), Painted(PopupPanel));

  // Wide bars are 25 px high (an 8 px track inside); the pre-download bar is 4 px.
  w.WriteScaled("public/progress_track.png", QSize(16, 25), ProgressBar(look::kTrack));
  w.WriteScaled("public/progress_white.png", QSize(16, 25), ProgressBar(look::kWhite));
  w.WriteScaled("public/progress_yellow.png", QSize(16, 25), ProgressBar(look::kAccentTop));
  w.WriteScaled("public/progress_track_thin.png", QSize(8, 4), ProgressBar(look::kTrack));
  w.WriteScaled("public/progress_white_thin.png", QSize(8, 4), ProgressBar(look::kWhite));

  // Both kinds of mark use the same sizes and suffixes, so each state yields a matching pair of
  // files. The suffix is part of the file name, so changing one in the table renames the output.
  for (const MarkFile& mf : kMarks) {
    w.WriteScaled(std::string("public/radio_") + mf.suffix + ".png", QSize(32, 28), Radio(mf.mark));
    w.WriteScaled(std::string("public/check_") + mf.suffix + ".png", QSize(32, 28),
                  CheckMark(mf.mark));
  }
  for (bool hovered : {false, true}) {
    const std::string state = hovered ? "hovered" : "normal";
    w.WriteScaled("public/scrollbar_v_" + state + ".png", QSize(8, 32), ScrollThumb(hovered, true));
    w.WriteScaled("public/scrollbar_h_" + state + ".png", QSize(32, 8),
                  ScrollThumb(hovered, false));
  }
  w.WriteScaled("main/dot_empty.png", QSize(20, 20), Dot(false));
  w.WriteScaled("main/dot_filled.png", QSize(20, 20), Dot(true));
  w.WriteScaled("main/img_predownloadBG.png", QSize(188, 44), Painted(GlassBox));
}

}  // namespace skinart
