/*
 * Renders the icon images and hands them to an ArtWriter under fixed file names. Most go through
 * WriteScaled with a callback that receives a logical size and a scale, makes a canvas, draws a
 * glyph in logical units and returns the image; the application icons are drawn directly at their
 * final sizes. Buttons get a normal and a hovered image, which differ in colour, opacity or a
 * shape behind the glyph. WriteIcons runs the groups, which share nothing but the writer.
 */
#include "IconArt.h"

#include <string>

#include "ArtWriter.h"
#include "Effects.h"
#include "Glyphs.h"
#include "Palette.h"

namespace skinart {
namespace {

constexpr int kTitleIcon = 24;   // title-bar buttons
constexpr int kLinkButton = 44;  // link bar: 56 high less its padding
constexpr int kLinkGlyph = 24;
const int kAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
// Each name serves twice: as a key for glyph::Link and as part of the file name, so spelling and
// case matter in both places. A name added here also needs an entry in Link's table, or its button
// has no pictogram.
const char* const kLinks[] = {
    "facebook", "facebookgroup", "youtube",  "discord", "twitter", "Instagram",
    "Reddit",   "cafenaver",     "Bahamut",  "mycard",  "vk",      "weibo",
    "bilibili", "douyin",        "kuaishou", "tieba",   "faq"};

enum class State {
  Normal,   // at rest
  Hovered,  // under the mouse (also pushed)
};

using GlyphFn = void (*)(QPainter&, const QRectF&, const QColor&, double);

QColor IconColor(State s) {
  return WithAlpha(look::kWhite, s == State::Normal ? look::kIconIdleAlpha : 255);
}

// Builds a callback instead of an image, so one description can be rendered at any scale. It
// captures by value, since the arguments are gone once this function has returned.
Render TitleIcon(GlyphFn glyph, State state, bool closeSquare) {
  return [=](QSize logical, int scale) {
    QImage image = NewCanvas(logical, scale);
    QPainter p;
    BeginLogical(p, image, scale);
    const QRectF box(0, 0, logical.width(), logical.height());
    // Painted before the glyph so that the cross lies on top; in the normal state `closeSquare`
    // changes nothing.
    if (closeSquare && state == State::Hovered) {
      p.setPen(Qt::NoPen);
      p.setBrush(look::kCloseHover);
      p.drawRoundedRect(box, 3, 3);
    }
    // The 2-unit margin leaves a 20 x 20 glyph in a 24 x 24 button, drawn with a stroke of 2.0 *
    // 0.85 = 1.7.
    glyph(p, box.adjusted(2, 2, -2, -2), IconColor(state), look::kStroke * 0.85);
    // The painter must be finished with the image before the image is handed out.
    p.end();
    return image;
  };
}

void WriteTitleBarIcons(ArtWriter& w) {
  const QSize size(kTitleIcon, kTitleIcon);
  struct Icon {
    const char* name;
    GlyphFn glyph;
    bool closeSquare;
  };
  // Each row gives two files, for example main/img_btn_min_normal.png and
  // main/img_btn_min_hovered.png.
  const Icon icons[] = {
      {"setting", glyph::Gear, false}, {"min", glyph::Minus, false}, {"close", glyph::Cross, true}};
  for (const Icon& icon : icons) {
    const std::string base = std::string("main/img_btn_") + icon.name;
    w.WriteScaled(base + "_normal.png", size,
                  TitleIcon(icon.glyph, State::Normal, icon.closeSquare));
    w.WriteScaled(base + "_hovered.png", size,
                  TitleIcon(icon.glyph, State::Hovered, icon.closeSquare));
  }
  // The dialogs' close button: the same cross.
  w.WriteScaled("public/btn_close_normal.png", size, TitleIcon(glyph::Cross, State::Normal, true));
  w.WriteScaled("public/btn_close_hovered.png", size,
                TitleIcon(glyph::Cross, State::Hovered, true));
}

QImage EmblemImage(QSize logical, int scale) {
  QImage image = NewCanvas(logical, scale);
  QPainter p;
  BeginLogical(p, image, scale);
  glyph::Emblem(p, QRectF(0, 0, logical.width(), logical.height()));
  p.end();
  return image;
}

void WriteEmblems(ArtWriter& w) {
  w.WriteScaled("main/img_icon_24x24.png", QSize(24, 24), [](QSize, int scale) {
    // In the 30 px title bar the tile is drawn a little smaller than its box.
    QImage image = NewCanvas(QSize(24, 24), scale);
    QPainter p;
    BeginLogical(p, image, scale);
    glyph::Emblem(p, QRectF(2, 2, 20, 20));
    p.end();
    return image;
  });
  // Every size is painted afresh from the vector shapes at scale 1, so that small icons are not
  // shrunk copies of a large one.
  for (int size : kAppIconSizes)
    w.WriteExact("public/app_icon_" + std::to_string(size) + ".png",
                 EmblemImage(QSize(size, size), 1));
}

// Small marks beside texts: the info mark of the settings, the folder of the install path.
void WriteSmallMarks(ArtWriter& w) {
  w.WriteScaled("public/img_tip.png", QSize(16, 16), [](QSize logical, int scale) {
    QImage image = NewCanvas(logical, scale);
    QPainter p;
    BeginLogical(p, image, scale);
    glyph::Info(p, QRectF(0, 0, 16, 16), WithAlpha(look::kWhite, 150), 1.3);
    p.end();
    return image;
  });
  for (State s : {State::Normal, State::Hovered}) {
    const char* file = s == State::Normal ? "main/img_btn_ChangeInstallPath_normal.png"
                                          : "main/img_btn_ChangeInstallPath_hovered.png";
    w.WriteScaled(file, QSize(24, 24), [s](QSize logical, int scale) {
      QImage image = NewCanvas(logical, scale);
      QPainter p;
      BeginLogical(p, image, scale);
      // The folder uses the accent colour in both states, unlike the white title-bar icons; at
      // rest it is slightly transparent.
      const QColor c = s == State::Normal ? WithAlpha(look::kAccentTop, 220)
                                          : Mix(look::kAccentTop, look::kWhite, 0.25);
      glyph::Folder(p, QRectF(0, 0, 24, 24), c, 1.7);
      p.end();
      return image;
    });
  }
}

void WriteLinkIcons(ArtWriter& w) {
  const QSize size(kLinkButton, kLinkButton);
  for (const char* name : kLinks) {
    for (State s : {State::Normal, State::Hovered}) {
      const std::string file = std::string("menu/img_icon_") + name +
                               (s == State::Normal ? "_normal.png" : "_hovered.png");
      // `name` is captured as a pointer, which stays valid because it points to a string literal.
      w.WriteScaled(file, size, [name, s](QSize logical, int scale) {
        QImage image = NewCanvas(logical, scale);
        QPainter p;
        BeginLogical(p, image, scale);
        // The centre serves both axes, so the button must be square. For 44 it is 22: the hover
        // disc spans 4 to 40, and the 24-unit glyph box 10 to 34.
        const double c = logical.width() / 2.0;
        if (s == State::Hovered) {
          // Switching the pen off affects the disc alone, as Link sets its own pen for the glyph.
          p.setPen(Qt::NoPen);
          p.setBrush(QColor(255, 255, 255, 28));
          p.drawEllipse(QPointF(c, c), 18, 18);
        }
        const double g = kLinkGlyph / 2.0;
        glyph::Link(p, name, QRectF(c - g, c - g, kLinkGlyph, kLinkGlyph),
                    WithAlpha(look::kWhite, s == State::Normal ? 170 : 255), 1.7);
        p.end();
        return image;
      });
    }
  }
}

}  // namespace

void WriteIcons(ArtWriter& writer) {
  WriteTitleBarIcons(writer);
  WriteEmblems(writer);
  WriteSmallMarks(writer);
  WriteLinkIcons(writer);
}

}  // namespace skinart
