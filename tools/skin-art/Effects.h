#pragma once
// Small drawing helpers shared by every kind of art: canvases, blur, grain, colour mixing and
// a deterministic noise source (the output must be the same bytes on every run).

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <cstdint>

namespace skinart {

// A transparent premultiplied canvas of logical x scale pixels.
QImage NewCanvas(QSize logical, int scale);
// A painter on `image` that draws in logical units, antialiased.
void BeginLogical(QPainter& painter, QImage& image, int scale);

// Gaussian-like blur (three box passes) of a premultiplied image; radius in pixels.
QImage Blurred(const QImage& image, double radius);
// A blurred copy of `shape` filled with `color`, for shadows and glows; `blur` in logical units.
QImage SoftShape(QSize logical, int scale, const QPainterPath& shape, const QColor& color,
                 double blur);

// Adds monochrome grain of +-amount (0..1 of full scale) to every pixel, from `seed`.
void AddGrain(QImage& image, double amount, std::uint32_t seed);

// Linear mix: t = 0 gives a, t = 1 gives b (alpha mixed too).
QColor Mix(const QColor& a, const QColor& b, double t);
QColor WithAlpha(QColor c, int alpha);
// Same hue at reduced saturation (0 = gray), for disabled states.
QColor Desaturated(const QColor& c, double keep);

// A rounded rectangle path.
QPainterPath Rounded(const QRectF& rect, double radius);

// Deterministic noise: hash of integers to [0, 1).
double Hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed);
// Smooth 1-D value noise in [0, 1) with unit feature size.
double ValueNoise(double x, std::uint32_t seed);

// A fixed-seed random sequence (SplitMix64): same numbers on every machine.
class Sequence {
 public:
  explicit Sequence(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  double Uniform(double lo, double hi);

 private:
  std::uint64_t state_;
};

}  // namespace skinart
