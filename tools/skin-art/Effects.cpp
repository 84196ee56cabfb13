/*
 * Supplies the canvases, blurs, colour arithmetic and repeatable noise that the drawing code
 * builds on. Pixels are handled as 32-bit premultiplied values, in which no colour channel may
 * exceed alpha, and both the blur and the grain keep to that. SoftShape joins the pieces: it fills
 * a path on a new canvas and passes it to Blurred, which runs box passes over rows, transposes,
 * and repeats for columns. The noise uses only its arguments or a Sequence's own state, so equal
 * inputs give equal output.
 */
#include "Effects.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace skinart {

QImage NewCanvas(QSize logical, int scale) {
  QImage image(logical * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void BeginLogical(QPainter& painter, QImage& image, int scale) {
  painter.begin(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.scale(scale, scale);
}

namespace {

// One horizontal box pass of width 2r+1 over the four channels, edges clamped.
void BoxPassRows(std::vector<std::uint32_t>& px, int w, int h, int r) {
  // The row is copied because results overwrite the line while the sliding window still needs the
  // old values behind it.
  std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
  const int span = 2 * r + 1;
  for (int y = 0; y < h; ++y) {
    std::uint32_t* line = px.data() + static_cast<std::size_t>(y) * w;
    std::copy(line, line + w, row.begin());
    long sum[4] = {0, 0, 0, 0};
    auto at = [&](int x) { return row[static_cast<std::size_t>(std::clamp(x, 0, w - 1))]; };
    for (int x = -r; x <= r; ++x)
      for (int c = 0; c < 4; ++c) sum[c] += (at(x) >> (8 * c)) & 0xFF;
    for (int x = 0; x < w; ++x) {
      std::uint32_t out = 0;
      // Adding half the span rounds to nearest: with a span of 3, a sum of 5 gives (5 + 1) / 3 =
      // 2. All four channels round alike over the same window, so colour cannot rise above alpha.
      for (int c = 0; c < 4; ++c)
        out |= static_cast<std::uint32_t>((sum[c] + span / 2) / span) << (8 * c);
      line[x] = out;
      // Moving the window one pixel adds the value entering on the right and drops the one leaving
      // on the left, so the cost per pixel does not grow with the radius.
      for (int c = 0; c < 4; ++c)
        sum[c] += static_cast<long>((at(x + r + 1) >> (8 * c)) & 0xFF) -
                  static_cast<long>((at(x - r) >> (8 * c)) & 0xFF);
    }
  }
}

std::vector<std::uint32_t> Transposed(const std::vector<std::uint32_t>& px, int w, int h) {
  std::vector<std::uint32_t> out(px.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[static_cast<std::size_t>(x) * h + y] = px[static_cast<std::size_t>(y) * w + x];
  return out;
}

}  // namespace

QImage Blurred(const QImage& image, double radius) {
  // Averaging needs premultiplied colour, otherwise the hidden colour of transparent pixels would
  // bleed into the edges.
  QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = src.width();
  const int h = src.height();
  // Three box passes of this size approximate a gaussian of sigma ~ radius / 2.
  const int r = std::max(1, static_cast<int>(std::lround(radius / 2.0)));
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(src.constScanLine(y));
    std::copy(line, line + w, px.begin() + static_cast<std::ptrdiff_t>(y) * w);
  }
  for (int i = 0; i < 3; ++i) BoxPassRows(px, w, h, r);
  px = Transposed(px, w, h);
  // Width and height are swapped here because the buffer is transposed: each row is now a column
  // of the image. The second transpose restores the layout.
  for (int i = 0; i < 3; ++i) BoxPassRows(px, h, w, r);
  px = Transposed(px, h, w);
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
    std::copy(px.begin() + static_cast<std::ptrdiff_t>(y) * w,
              px.begin() + static_cast<std::ptrdiff_t>(y + 1) * w, line);
  }
  return out;
}

QImage SoftShape(QSize logical, int scale, const QPainterPath& shape, const QColor& color,
                 double blur) {
  QImage image = NewCanvas(logical, scale);
  QPainter p;
  BeginLogical(p, image, scale);
  p.fillPath(shape, color);
  p.end();
  // Blur is given in logical units but Blurred counts pixels, so 10 at scale 2 becomes 20. Zero
  // has to skip the call, since Blurred uses a box radius of at least 1.
  return blur > 0 ? Blurred(image, blur * scale) : image;
}

// Expects a 32-bit premultiplied image and changes it in place. An amount of 0.02 gives a spread
// of 5, so each pixel shifts by -5 to 5.
void AddGrain(QImage& image, double amount, std::uint32_t seed) {
  const int spread = static_cast<int>(std::lround(amount * 255.0));
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const std::uint32_t p = line[x];
      const int a = static_cast<int>(p >> 24);
      if (a == 0) continue;
      const int d = static_cast<int>(std::lround((Hash01(x, y, seed) * 2.0 - 1.0) * spread));
      auto ch = [&](int shift) {
        // The same shift goes to all three channels, scaled by alpha to suit premultiplied values:
        // 5 at alpha 128 becomes 2. Clamping to alpha keeps the pixel valid.
        const int v = static_cast<int>((p >> shift) & 0xFF) + d * a / 255;
        return static_cast<std::uint32_t>(std::clamp(v, 0, a)) << shift;
      };
      line[x] = (p & 0xFF000000u) | ch(16) | ch(8) | ch(0);
    }
  }
}

QColor Mix(const QColor& a, const QColor& b, double t) {
  auto lerp = [t](int u, int v) { return static_cast<int>(std::lround(u + (v - u) * t)); };
  return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                lerp(a.alpha(), b.alpha()));
}

QColor WithAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

QColor Desaturated(const QColor& c, double keep) {
  // The gray is qGray's weighted brightness, and the original alpha is kept.
  const int gray = qGray(c.rgb());
  return Mix(QColor(gray, gray, gray, c.alpha()), c, keep);
}

QPainterPath Rounded(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

double Hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  // The top 24 bits divided by 2^24 stay strictly below 1. Unsigned overflow wraps by definition,
  // so the mixing above gives the same result everywhere.
  return (h >> 8) * (1.0 / 16777216.0);
}

double ValueNoise(double x, std::uint32_t seed) {
  const double cell = std::floor(x);
  const double f = x - cell;
  // Smoothstep flattens the curve at both ends of a cell, so neighbouring cells join without a
  // kink: f = 0.25 gives s = 0.15625.
  const double s = f * f * (3.0 - 2.0 * f);
  // The offset moves small negative cells into the positive range, so cell -3 becomes 99997.
  const auto i = static_cast<std::uint32_t>(static_cast<std::int64_t>(cell) + 100000);
  return Hash01(i, 0, seed) * (1.0 - s) + Hash01(i + 1, 0, seed) * s;
}

std::uint64_t Sequence::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Sequence::Uniform(double lo, double hi) {
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53 for a fraction
  // in [0, 1). Each call advances the sequence, so reordering calls changes the values drawn.
  return lo + (hi - lo) * static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

}  // namespace skinart
