#include "BackgroundArt.h"

#include "ArtWriter.h"
#include "Effects.h"
#include "Palette.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace skinart {
namespace {

constexpr int kWidth = 1340;
constexpr int kHeight = 750;
// Where the logo sits (the head row, left): the sky glows softly behind it.
constexpr double kLogoX = 245.0;
constexpr double kLogoY = 135.0;
constexpr double kHorizonY = 500.0;

// One ridge line: a few broad peaks plus finer detail, as a height above `base` at x.
struct Ridge {
  double base;       // y of the ridge's mean line
  double height;     // how far the peaks rise above it
  double feature;    // width of one peak in logical pixels
  std::uint32_t seed;
  QColor color;
  QColor haze;       // colour of the mist that lies in front of the ridge's foot
  double rimAlpha;   // moonlight on the crest, 0 for none
};

double RidgeY(const Ridge& r, double x) {
  double h = 0.0;
  double amp = 1.0;
  double freq = 1.0 / r.feature;
  double total = 0.0;
  for (int octave = 0; octave < 5; ++octave) {
    // Ridged noise: sharp crests where the value folds around one half.
    const double n = 1.0 - std::fabs(ValueNoise(x * freq, r.seed + octave) * 2.0 - 1.0);
    h += n * n * amp;
    total += amp;
    amp *= 0.48;
    freq *= 2.1;
  }
  return r.base - r.height * (h / total);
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
  QLinearGradient sky(0, 0, 0, kHorizonY + 80);
  sky.setColorAt(0.0, look::kSkyTop);
  sky.setColorAt(0.55, Mix(look::kSkyTop, look::kSkyHorizon, 0.6));
  sky.setColorAt(1.0, Mix(look::kSkyHorizon, look::kHorizonViolet, 0.55));
  p.fillRect(QRectF(0, 0, kWidth, kHeight), sky);

  // Light from below the horizon: a wide, flat violet-blue glow.
  p.save();
  p.translate(kWidth * 0.62, kHorizonY + 40);
  p.scale(1.0, 0.32);
  QRadialGradient dawn(QPointF(0, 0), kWidth * 0.6);
  dawn.setColorAt(0.0, WithAlpha(QColor(0x6A, 0x5C, 0xA8), 110));
  dawn.setColorAt(0.45, WithAlpha(look::kHorizonViolet, 60));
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
  QLinearGradient body(0, r.base - r.height, 0, kHeight);
  body.setColorAt(0.0, Mix(r.color, look::kSkyHorizon, 0.12));
  body.setColorAt(0.35, r.color);
  body.setColorAt(1.0, Mix(r.color, QColor(0, 0, 0), 0.35));
  p.fillPath(path, body);
  if (r.rimAlpha > 0) {
    QPainterPath crest;
    crest.moveTo(0, RidgeY(r, 0));
    for (double x = 1; x <= kWidth; x += 1.0) crest.lineTo(x, RidgeY(r, x));
    QLinearGradient rim(0, 0, kWidth, 0);
    rim.setColorAt(0.0, WithAlpha(look::kMoonRim, 0));
    rim.setColorAt(0.55, WithAlpha(look::kMoonRim, static_cast<int>(r.rimAlpha * 255)));
    rim.setColorAt(1.0, WithAlpha(look::kMoonRim, static_cast<int>(r.rimAlpha * 90)));
    p.setPen(QPen(QBrush(rim), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(crest);
    p.setPen(Qt::NoPen);
  }
  // Mist lying in the valley in front of this ridge.
  const double mistTop = r.base - r.height * 0.25;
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
      {470, 170, 310, 11, look::kRidgeFar, mist, 0.22},
      {540, 150, 240, 23, look::kRidgeMid, mist, 0.10},
      {610, 120, 200, 37, look::kRidgeNear, WithAlpha(mist, 200), 0.0},
      {690, 90, 170, 51, look::kRidgeFront, QColor(0, 0, 0, 0), 0.0},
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
