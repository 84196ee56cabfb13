// Control: drawing and the automatic size.
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <cmath>

#include "kit/Control.h"
#include "kit/NineSlice.h"
#include "kit/Skin.h"

namespace kit {

namespace {

// Device pixels per logical pixel where the painter draws: the device's ratio through the
// painter's scale (a window drawn smaller than its layout).
qreal PainterRatio(QPainter& painter) {
  // A painter with no active device counts as ratio 1.
  const qreal device = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QTransform& transform = painter.worldTransform();
  // The length of the transformed x axis gives the scale even under rotation. A device ratio of 2
  // with the window drawn at half its layout size gives 2 * 0.5 = 1.
  return device * std::hypot(transform.m11(), transform.m12());
}

// The smallest size a label is shrunk to before it takes two lines.
constexpr int kMinFittedPixels = 12;

// pixelSize() is -1 for a font sized in points; QFontInfo then tells the pixel size it resolves
// to.
int PixelSize(const QFont& font) {
  return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

}  // namespace

// Tries sizes downwards until the text fits `area`. The last answer stays in fitted_, so
// repainting with the same text, font and area skips the measuring. The reference points at that
// single entry: a call with other arguments overwrites it, so copy what must last longer.
const Control::FittedText& Control::FitText(const QString& text, const QFont& base,
                                            QSize area) const {
  if (fitted_.text == text && fitted_.area == area && fitted_.base == base) return fitted_;
  fitted_ = FittedText{text, area, base, base, false};
  // Both loops stop at min(largest, kMinFittedPixels): a base of 16 tries 16 down to 12, while a
  // base of 9 is tried only at 9 and never enlarged.
  const int largest = PixelSize(base);
  QFont font = base;
  // One line at the largest size that fits.
  for (int pixels = largest; pixels >= std::min(largest, kMinFittedPixels); --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(QRect(QPoint(0, 0), area), Qt::AlignCenter, text);
    if (bounds.width() <= area.width() && bounds.height() <= area.height()) {
      fitted_.font = font;
      return fitted_;
    }
  }
  // Then two lines, again as large as they fit; at the smallest size two lines are drawn
  // whatever happens, as the face is all the room there is.
  fitted_.wrap = true;
  for (int pixels = largest; pixels >= std::min(largest, kMinFittedPixels); --pixels) {
    font.setPixelSize(pixels);
    // Stored before the test, so that when no size passes, the smallest one tried is what remains.
    fitted_.font = font;
    const QFontMetrics metrics(font);
    // The height of 1 << 20 lets the wrapped text grow freely; the test below then holds it to the
    // area and to two line spacings, which turns down a size that needs a third line.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, area.width(), 1 << 20),
                                              Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
    if (bounds.width() <= area.width() && bounds.height() <= area.height() &&
        bounds.height() <= 2 * metrics.lineSpacing())
      break;
  }
  return fitted_;
}

// Measured at ratio 1 in device-independent pixels, so the layout does not change with the
// screen's density. Without an image the answer is the invalid QSize of -1 by -1, which loses to
// any real size in expandedTo().
QSize Control::ImageSize(const std::string& file) const {
  if (file.empty()) return {};
  const QPixmap image =
      Skin::Current().Image(Skin::ResolveImagePath(imageFolder_, file), 1, adaptLanguage_);
  return image.isNull() ? QSize() : image.deviceIndependentSize().toSize();
}

// Starts from the larger of the normal image and the background image in each dimension, then
// grows to hold the text with its padding.
QSize Control::EstimateSize(QSize available) const {
  QSize size = ImageSize(StateImage(ImageState::kNormal)).expandedTo(ImageSize(bkImage_));
  const std::string text = Text();
  // A face image that does not stretch (no corners to keep) sets the size of a control that
  // fits its text into it; a stretching one grows with the text.
  const bool fixedFace = FitsTextToFace() && !size.isEmpty() && corner_.isNull();
  if (!text.empty() && !fixedFace) {
    const QFontMetrics metrics(Font());
    const QString qtext = QString::fromStdString(text);
    QSize textSize;
    if (singleLine_) {
      textSize = QSize(metrics.horizontalAdvance(qtext), metrics.height());
    } else {
      // The padding comes off before wrapping and is added again below: 200 available with 10 on
      // each side wraps at 180. The max() keeps the width positive when padding takes all the
      // room.
      const int wrapWidth =
          std::max(1, available.width() - textPadding_.left() - textPadding_.right());
      textSize =
          metrics.boundingRect(QRect(0, 0, wrapWidth, 1 << 20), Qt::TextWordWrap, qtext).size();
    }
    textSize += QSize(textPadding_.left() + textPadding_.right(),
                      textPadding_.top() + textPadding_.bottom());
    size = size.expandedTo(textSize);
  }
  return size;
}

// The order is back to front: each layer covers the ones before it, so the border ends up over the
// text.
void Control::Paint(QPainter& painter) {
  if (!visible_ || rect_.isEmpty()) return;
  PaintBackground(painter);
  PaintStateImages(painter);
  PaintText(painter);
  PaintBorder(painter);
}

void Control::PaintBackground(QPainter& painter) {
  if (bkColor_.isValid() && bkColor_.alpha() > 0) {
    if (!borderRound_.isEmpty()) {
      // The antialiasing hint must not leak into the drawing that follows.
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addRoundedRect(QRectF(rect_), borderRound_.width(), borderRound_.height());
      painter.fillPath(path, bkColor_);
      painter.restore();
    } else {
      painter.fillRect(rect_, bkColor_);
    }
  }
  // Comes after the colour, which therefore shows through the transparent parts of the image.
  if (!bkImage_.empty()) DrawImage(painter, bkImage_, rect_, 1, adaptLanguage_);
}

// The fallbacks rest on DrawImage answering false when it drew nothing, so a control needs no
// image for each state.
void Control::PaintStateImages(QPainter& painter) {
  if (!IsEnabled()) {
    // A fade of 128 draws the disabled image at about half opacity. The normal image standing in
    // for it is drawn unfaded.
    if (!DrawImage(painter, StateImage(ImageState::kDisabled), rect_, disabledFade_ / 255.0))
      DrawImage(painter, StateImage(ImageState::kNormal), rect_);
    return;
  }
  // Without a pushed image the control goes on to its hot, focused or normal look.
  if (pushed_ && DrawImage(painter, StateImage(ImageState::kPushed), rect_)) return;
  // Having no hot image counts as 0, so the base image is still drawn. At 0.4 the focused or
  // normal image is painted in full with the hot one over it at 0.4; at 1 the base is skipped.
  const double hot = StateImage(ImageState::kHot).empty() ? 0 : HotOpacity();
  if (hot < 1) {
    if (!focused_ || !DrawImage(painter, StateImage(ImageState::kFocused), rect_))
      DrawImage(painter, StateImage(ImageState::kNormal), rect_);
  }
  if (hot > 0) DrawImage(painter, StateImage(ImageState::kHot), rect_, hot);
}

QColor Control::TextColor() const {
  auto pick = [this](ImageState state) -> QColor {
    const auto found = textColors_.find(state);
    return found == textColors_.end() ? QColor() : found->second;
  };
  // An invalid QColor means "not set" and passes the choice on. A pushed control without a pushed
  // colour takes the normal one, not the hot one, then the skin's default, then dark grey. A
  // disabled control asks the skin's disabled colour before the normal one.
  QColor color;
  if (!IsEnabled()) {
    color = pick(ImageState::kDisabled);
    if (!color.isValid())
      color = Skin::Current().Color("textdefaultdisablecolor").value_or(QColor());
  } else if (pushed_) {
    color = pick(ImageState::kPushed);
  } else if (hot_) {
    color = pick(ImageState::kHot);
  }
  if (!color.isValid()) color = pick(ImageState::kNormal);
  if (!color.isValid())
    color = Skin::Current().Color("textdefaultcolor").value_or(QColor(0x33, 0x33, 0x33));
  return color;
}

void Control::PaintText(QPainter& painter) {
  const std::string text = Text();
  if (text.empty()) return;
  const QRect area = rect_.marginsRemoved(textPadding_);
  if (area.isEmpty()) return;
  QString qtext = QString::fromStdString(text);
  QFont font = Font();
  QTextOption::WrapMode wrap = singleLine_ ? QTextOption::NoWrap : QTextOption::WordWrap;
  // Keep this condition the same as in DrawnTextRect, or the text is measured in another font than
  // it is painted in. Multi-line and elided text keeps its font size.
  if (FitsTextToFace() && singleLine_ && !endEllipsis_) {
    const FittedText& fitted = FitText(qtext, font, area.size());
    font = fitted.font;
    if (fitted.wrap) wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
  }
  painter.save();
  painter.setFont(font);
  painter.setPen(TextColor());
  painter.setRenderHint(QPainter::TextAntialiasing, font.styleStrategy() != QFont::NoAntialias);
  if (singleLine_ && endEllipsis_) {
    qtext = QFontMetrics(font).elidedText(qtext, Qt::ElideRight, area.width());
  }
  // Qt's text layout shapes complex scripts and runs right-to-left text from the right edge
  // of the control when the text itself is right-to-left.
  // Right alignment is a placement (headers, figures) and holds in any script; the default
  // left alignment follows the text's direction.
  Qt::Alignment alignment = static_cast<Qt::Alignment>(textAlign_);
  if (alignment & Qt::AlignRight) alignment |= Qt::AlignAbsolute;
  QTextOption option(alignment);
  option.setTextDirection(qtext.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(wrap);
  // Clips to the whole control, not the padded area, so oversized text may run into the padding
  // but not over neighbours. Intersecting respects a clip that the caller has set.
  painter.setClipRect(rect_, Qt::IntersectClip);
  painter.drawText(QRectF(area), qtext, option);
  painter.restore();
}

// Measures with the font and wrapping that PaintText picks, through the same FitText cache. With
// no text or no room it returns an empty rectangle and leaves `drawnFont` unwritten.
QRect Control::DrawnTextRect(QFont* drawnFont) const {
  const std::string text = Text();
  const QRect area = rect_.marginsRemoved(textPadding_);
  if (text.empty() || area.isEmpty()) return {};
  const QString qtext = QString::fromStdString(text);
  QFont font = Font();
  // These flags carry alignment and wrapping in one int, so the mask lets only alignment bits
  // through before wrap flags are added.
  int flags = textAlign_ & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask);
  if (!singleLine_) flags |= Qt::TextWordWrap;
  if (FitsTextToFace() && singleLine_ && !endEllipsis_) {
    const FittedText& fitted = FitText(qtext, font, area.size());
    font = fitted.font;
    if (fitted.wrap) flags |= Qt::TextWordWrap | Qt::TextWrapAnywhere;
  }
  if (drawnFont) *drawnFont = font;
  return QFontMetrics(font).boundingRect(area, flags, qtext);
}

void Control::PaintBorder(QPainter& painter) {
  if (borderSize_ <= 0 || !borderColor_.isValid()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, !borderRound_.isEmpty());
  QPen pen(borderColor_, borderSize_);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its outline, so the box shrinks by half the width to keep the stroke
  // inside rect_: on a control 100 wide, a border of 4 runs from 2 to 98 and covers 0 to 100.
  const qreal half = borderSize_ / 2.0;
  const QRectF box = QRectF(rect_).adjusted(half, half, -half, -half);
  if (borderRound_.isEmpty())
    painter.drawRect(box);
  else
    painter.drawRoundedRect(box, borderRound_.width(), borderRound_.height());
  painter.restore();
}

// Returns whether an image was drawn, which PaintStateImages uses to choose a fallback.
bool Control::DrawImage(QPainter& painter, const std::string& file, QRect target, double opacity,
                        bool adaptLanguage) {
  if (file.empty() || opacity <= 0) return false;
  // The painter's real ratio is passed on, so the skin can pick an image for the density it is
  // drawn at.
  const QPixmap image = Skin::Current().Image(Skin::ResolveImagePath(imageFolder_, file),
                                              PainterRatio(painter), adaptLanguage);
  if (image.isNull()) return false;
  painter.save();
  // Multiplied, not replaced, so a fade already on the painter still counts: 0.5 on the painter
  // and 0.4 here give 0.2.
  painter.setOpacity(painter.opacity() * opacity);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  DrawNineSlice(painter, image, target, corner_);
  painter.restore();
  return true;
}

}  // namespace kit
