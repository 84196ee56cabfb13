#include "BackgroundArt.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ArtWriter.h"
#include "Effects.h"
#include "Palette.h"

namespace skinart {
namespace {

constexpr int kWidth = 1340;
constexpr int kHeight = 750;
// Where the logo sits (the head row, left): the sky glows softly behind it.
constexpr double kLogoX = 245.0;
constexpr double kLogoY = 135.0;
constexpr double kHorizonY = 500.0;
// Where the light below the horizon is brightest: the valley of the far range.
constexpr double kDawnX = 790.0;

// A peak of a ridge: where it stands, how high it rises, how wide its slopes run.
struct Peak {
  double x;
  double height;
  double spread;
};

// One ridge line: its peaks give the shape, ridged noise the rocky detail.
struct Ridge {
  double base;  // y of the ridge's foot line
  std::vector<Peak> peaks;
  double roughness;  // detail, as a share of the local height
  std::uint32_t seed;
  QColor color;
  QColor haze;      // colour of the mist that lies in front of the ridge's foot
  double rimAlpha;  // light from the horizon on the crest, 0 for none
};

double RidgeY(const Ridge& r, double x) {
  double h = 0.0;
  // Exponential slopes give each peak a sharp summit and concave flanks.
  for (const Peak& pk : r.peaks)
    h = std::max(h, pk.height * std::exp(-std::fabs(x - pk.x) / pk.spread));
  double detail = 0.0;
  double amp = 1.0;
  double freq = 1.0 / 90.0;
  double total = 0.0;
  for (int octave = 0; octave < 4; ++octave) {
    // Ridged noise: sharp crests where the value folds around one half.
    const double n = 1.0 - std::fabs(ValueNoise(x * freq, r.seed + octave) * 2.0 - 1.0);
    detail += n * amp;
    total += amp;
    amp *= 0.45;
    freq *= 2.3;
  }
  detail /= total;
  return r.base - h * (1.0 - r.roughness + r.roughness * detail) - 14.0 * detail;
}

// The highest point a ridge reaches.
double Summit(const Ridge& r) {
  double h = 0.0;
  for (const Peak& pk : r.peaks) h = std::max(h, pk.height);
  return r.base - h;
}

QPainterPath RidgePath(const Ridge& r) {
  QPainterPath path;
  path.moveTo(0, kHeight);
  for (double x = 0; x <= kWidth; x += 1.0) path.lineTo(x, RidgeY(r, x));
  path.lineTo(kWidth, kHeight);
  path.closeSubpath();
  return path;
}

void PaintSky(QPainter& p) {
  QLinearGradient sky(0, 0, 0, kHorizonY);
  sky.setColorAt(0.0, look::kSkyTop);
  sky.setColorAt(0.6, look::kSkyHorizon);
  sky.setColorAt(1.0, Mix(look::kSkyHorizon, look::kHorizonViolet, 0.7));
  p.fillRect(QRectF(0, 0, kWidth, kHeight), sky);

  // Light from below the horizon: a wide, flat violet glow in the valley of the far range.
  p.save();
  p.translate(kDawnX, kHorizonY);
  p.scale(1.0, 0.4);
  QRadialGradient dawn(QPointF(0, 0), 520);
  dawn.setColorAt(0.0, WithAlpha(QColor(0x7A, 0x66, 0xB8), 150));
  dawn.setColorAt(0.4, WithAlpha(look::kHorizonViolet, 90));
  dawn.setColorAt(1.0, WithAlpha(look::kHorizonViolet, 0));
  p.fillRect(QRectF(-kWidth, -kWidth, 2 * kWidth, 2 * kWidth), dawn);
  p.restore();

  // The glow behind the logo.
  QRadialGradient glow(QPointF(kLogoX, kLogoY), 430);
  glow.setColorAt(0.0, look::kLogoGlow);
  glow.setColorAt(0.5, WithAlpha(look::kLogoGlow, look::kLogoGlow.alpha() / 3));
  glow.setColorAt(1.0, WithAlpha(look::kLogoGlow, 0));
  p.fillRect(QRectF(0, 0, kWidth, kHeight), glow);
}

void PaintStars(QPainter& p) {
  Sequence seq(0x5EEDBEEFull);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 520; ++i) {
    const double x = seq.Uniform(0, kWidth);
    // More stars high up, few near the horizon's haze.
    const double t = seq.Uniform(0, 1);
    const double y = t * t * (kHorizonY - 40);
    const double size = seq.Uniform(0.35, 0.9);
    const double fade = 1.0 - y / kHorizonY;
    const int alpha = static_cast<int>(seq.Uniform(40, 170) * fade);
    const bool cool = seq.Uniform(0, 1) < 0.7;
    const QColor tint = cool ? QColor(0xD8, 0xE2, 0xFF) : QColor(0xFF, 0xF0, 0xD8);
    p.setBrush(WithAlpha(tint, alpha));
    p.drawEllipse(QPointF(x, y), size, size);
  }
  // A few bright ones with a halo.
  for (int i = 0; i < 14; ++i) {
    const double x = seq.Uniform(20, kWidth - 20);
    const double y = seq.Uniform(40, kHorizonY - 160);
    QRadialGradient halo(QPointF(x, y), 5.0);
    halo.setColorAt(0.0, QColor(255, 255, 255, 150));
    halo.setColorAt(0.25, QColor(0xD8, 0xE2, 0xFF, 60));
    halo.setColorAt(1.0, QColor(0xD8, 0xE2, 0xFF, 0));
    p.setBrush(halo);
    p.drawEllipse(QPointF(x, y), 5.0, 5.0);
  }
}

void PaintRidge(QPainter& p, const Ridge& r) {
  const QPainterPath path = RidgePath(r);
  // The ridge darkens towards its foot, where the next layer's mist begins.
  QLinearGradient body(0, Summit(r), 0, kHeight);
  body.setColorAt(0.0, Mix(r.color, look::kSkyHorizon, 0.12));
  body.setColorAt(0.35, r.color);
  body.setColorAt(1.0, Mix(r.color, QColor(0, 0, 0), 0.35));
  p.fillPath(path, body);
  if (r.rimAlpha > 0) {
    QPainterPath crest;
    crest.moveTo(0, RidgeY(r, 0));
    for (double x = 1; x <= kWidth; x += 1.0) crest.lineTo(x, RidgeY(r, x));
    // The crests nearest the light catch the most of it.
    QRadialGradient rim(QPointF(kDawnX, kHorizonY), 760);
    rim.setColorAt(0.0, WithAlpha(look::kMoonRim, static_cast<int>(r.rimAlpha * 255)));
    rim.setColorAt(1.0, WithAlpha(look::kMoonRim, 0));
    p.setPen(QPen(QBrush(rim), 0.75));
    p.setBrush(Qt::NoBrush);
    p.drawPath(crest);
    p.setPen(Qt::NoPen);
  }
  // Mist lying in the valley in front of this ridge.
  const double mistTop = r.base - (r.base - Summit(r)) * 0.25;
  QLinearGradient mist(0, mistTop, 0, r.base + 60);
  mist.setColorAt(0.0, WithAlpha(r.haze, 0));
  mist.setColorAt(0.6, WithAlpha(r.haze, 46));
  mist.setColorAt(1.0, WithAlpha(r.haze, 0));
  p.fillRect(QRectF(0, mistTop, kWidth, r.base + 60 - mistTop), mist);
}

void PaintVignette(QPainter& p) {
  QRadialGradient v(QPointF(kWidth * 0.5, kHeight * 0.45), kWidth * 0.75);
  v.setColorAt(0.55, QColor(0, 0, 0, 0));
  v.setColorAt(1.0, QColor(0, 0, 0, 90));
  p.fillRect(QRectF(0, 0, kWidth, kHeight), v);
}

QImage RenderBackground(QSize logical, int scale) {
  QImage image = NewCanvas(logical, scale);
  QPainter p;
  BeginLogical(p, image, scale);
  PaintSky(p);
  PaintStars(p);
  const QColor mist = Mix(look::kSkyHorizon, look::kHorizonViolet, 0.5);
  const Ridge ridges[] = {
      {500,
       {{60, 150, 160}, {330, 215, 190}, {600, 140, 150}, {1080, 250, 210}, {1320, 150, 140}},
       0.28,
       11,
       look::kRidgeFar,
       mist,
       0.3},
      {565,
       {{170, 120, 170}, {470, 95, 150}, {900, 110, 170}, {1230, 135, 170}},
       0.3,
       23,
       look::kRidgeMid,
       mist,
       0.1},
      {635,
       {{0, 80, 180}, {380, 95, 190}, {760, 60, 150}, {1120, 85, 170}},
       0.3,
       37,
       look::kRidgeNear,
       WithAlpha(mist, 200),
       0.0},
      {712,
       {{240, 60, 180}, {640, 45, 170}, {1000, 62, 200}, {1340, 50, 160}},
       0.35,
       51,
       look::kRidgeFront,
       QColor(0, 0, 0, 0),
       0.0},
  };
  for (const Ridge& r : ridges) PaintRidge(p, r);
  PaintVignette(p);
  p.end();
  AddGrain(image, look::kGrain, 0xB6u + static_cast<std::uint32_t>(scale));
  return image;
}

}  // namespace

void WriteBackground(ArtWriter& writer) {
  writer.WriteScaled("main/bg.png", QSize(kWidth, kHeight), RenderBackground);
}

}  // namespace skinart
