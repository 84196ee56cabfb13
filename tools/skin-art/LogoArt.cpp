#include "LogoArt.h"

#include <QFont>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QStringList>
#include <cstdio>
#include <iterator>
#include <vector>

#include "ArtWriter.h"
#include "Effects.h"
#include "GameTitle.h"
#include "Palette.h"

namespace skinart {
namespace {

// The logo control of the main window's head row.
constexpr int kWidth = 420;
constexpr int kHeight = 170;
constexpr double kMarkWidth = 360.0;    // the wordmark's ink width
constexpr double kMarkTracking = 0.24;  // letter spacing, in em
const QColor kMarkTop{0xFF, 0xFF, 0xFF};
const QColor kMarkBottom{0xD6, 0xDE, 0xF0};
const QColor kWarmGlow{0xFF, 0xB8, 0x5A, 95};
const QColor kNameColor{0xE6, 0xEA, 0xF4, 235};

struct Variant {
  const char* language;        // language code of the variant; empty: the mark alone
  QString LogoFonts::*family;  // the face that writes the name
  double tracking;             // letter spacing of the name, in em
};

QPainterPath TextPath(const QString& text, const QString& family, QFont::Weight weight,
                      double pixelSize, double trackingEm) {
  QFont font(family);
  font.setPixelSize(static_cast<int>(pixelSize));
  font.setWeight(weight);
  font.setLetterSpacing(QFont::AbsoluteSpacing, pixelSize * trackingEm);
  font.setHintingPreference(QFont::PreferNoHinting);
  QPainterPath path;
  path.addText(0, 0, font, text);
  return path;
}

// Moves `path` so that its ink is centred on (cx, cy).
QPainterPath Centred(const QPainterPath& path, double cx, double cy) {
  const QRectF box = path.boundingRect();
  return path.translated(cx - box.center().x(), cy - box.center().y());
}

// The wordmark scaled to its fixed ink width, centred on (cx, cy).
QPainterPath Wordmark(const LogoFonts& fonts, double cx, double cy) {
  QPainterPath raw = TextPath("VANTORA", fonts.latin, QFont::Black, 100, kMarkTracking);
  const double k = kMarkWidth / raw.boundingRect().width();
  QTransform t;
  t.scale(k, k);
  return Centred(t.map(raw), cx, cy);
}

void PaintMark(QPainter& p, int scale, const QPainterPath& mark) {
  const QSize logical(kWidth, kHeight);
  // A faint warm glow around the letters, then a soft drop shadow for contrast.
  p.drawImage(QRectF(0, 0, kWidth, kHeight), SoftShape(logical, scale, mark, kWarmGlow, 12));
  p.drawImage(QRectF(0, 0, kWidth, kHeight),
              SoftShape(logical, scale, mark.translated(0, 2), QColor(0, 0, 0, 110), 6));
  const QRectF box = mark.boundingRect();
  QLinearGradient fill(0, box.top(), 0, box.bottom());
  fill.setColorAt(0.0, kMarkTop);
  fill.setColorAt(1.0, kMarkBottom);
  p.fillPath(mark, fill);
  // The accent under the mark: a short warm line that fades out at both ends.
  const double y = box.bottom() + 10.5;
  QLinearGradient line(box.center().x() - 70, 0, box.center().x() + 70, 0);
  line.setColorAt(0.0, WithAlpha(look::kAccentTop, 0));
  line.setColorAt(0.5, WithAlpha(look::kAccentTop, 230));
  line.setColorAt(1.0, WithAlpha(look::kAccentTop, 0));
  p.fillRect(QRectF(box.center().x() - 70, y - 0.75, 140, 1.5), line);
  // A small star on the line, the emblem's star.
  const double cx = box.center().x();
  QPainterPath star;
  star.moveTo(cx, y - 3.5);
  star.lineTo(cx + 3, y);
  star.lineTo(cx, y + 3.5);
  star.lineTo(cx - 3, y);
  star.closeSubpath();
  p.fillPath(star, look::kAccentTop);
}

QImage RenderLogo(const LogoFonts& fonts, const Variant& v, const QString& name, int scale) {
  const QSize logical(kWidth, kHeight);
  QImage image = NewCanvas(logical, scale);
  QPainter p;
  BeginLogical(p, image, scale);
  const bool withName = !name.isEmpty();
  const QPainterPath mark = Wordmark(fonts, kWidth / 2.0, withName ? 58.0 : 78.0);
  PaintMark(p, scale, mark);
  if (withName) {
    // The letter spacing also follows the last letter; centre on the ink, not the advance.
    const QPainterPath written = Centred(
        TextPath(name, fonts.*(v.family), QFont::Bold, 28, v.tracking), kWidth / 2.0, 122.0);
    p.drawImage(QRectF(0, 0, kWidth, kHeight),
                SoftShape(logical, scale, written.translated(0, 2), QColor(0, 0, 0, 120), 5));
    p.fillPath(written, kNameColor);
  }
  p.end();
  return image;
}

QString FamilyWith(const QStringList& families, const QString& tag) {
  for (const QString& f : families)
    if (f.contains(tag) && !f.contains("Mono")) return f;
  return {};
}

}  // namespace

bool LoadLogoFonts(const std::string& boldFile, const std::string& regularFile, LogoFonts& fonts) {
  QStringList families;
  for (const std::string& file : {boldFile, regularFile}) {
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
    if (id < 0) {
      std::fprintf(stderr, "skin-art: cannot load the font %s\n", file.c_str());
      return false;
    }
    families += QFontDatabase::applicationFontFamilies(id);
  }
  fonts.japanese = FamilyWith(families, "JP");
  fonts.simplifiedChinese = FamilyWith(families, "SC");
  fonts.traditionalChinese = FamilyWith(families, "TC");
  fonts.latin = fonts.japanese;
  if (fonts.latin.isEmpty() || fonts.simplifiedChinese.isEmpty() ||
      fonts.traditionalChinese.isEmpty()) {
    std::fprintf(stderr, "skin-art: the CJK collections lack a JP, SC or TC family (found: %s)\n",
                 families.join(", ").toLocal8Bit().constData());
    return false;
  }
  return true;
}

bool WriteLogos(ArtWriter& writer, const LogoFonts& fonts, const std::string& languageFolder) {
  const Variant variants[] = {
      {"", &LogoFonts::latin, 0.0},
      {"en", &LogoFonts::latin, 0.32},
      {"ja", &LogoFonts::japanese, 0.30},
      {"zh_CN", &LogoFonts::simplifiedChinese, 0.60},
      {"zh_TW", &LogoFonts::traditionalChinese, 0.60},
  };
  // Every name is read before the first image is written: a refused run leaves no output.
  std::vector<QString> names;
  for (const Variant& v : variants) {
    if (*v.language == '\0') {
      names.emplace_back();
      continue;
    }
    const std::string table = languageFolder + "/" + v.language + ".ini";
    const auto title = ReadGameTitle(table);
    if (!title) {
      std::fprintf(stderr, "skin-art: %s has no STRING_GAME_TITLE\n", table.c_str());
      return false;
    }
    names.push_back(QString::fromStdString(*title));
  }
  for (std::size_t i = 0; i < std::size(variants); ++i) {
    const Variant& v = variants[i];
    const std::string file = *v.language == '\0'
                                 ? "main/img_logo.png"
                                 : std::string("main/img_logo_") + v.language + ".png";
    writer.WriteScaled(file, QSize(kWidth, kHeight),
                       [&](QSize, int scale) { return RenderLogo(fonts, v, names[i], scale); });
  }
  return true;
}

}  // namespace skinart
