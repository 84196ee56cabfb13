// A progress bar: `value` between `min` and `max` (0..100 by default), filled with a colour or
// an image from the left (or from the right, or from the bottom when vertical).
#pragma once

#include "kit/Control.h"

namespace kit {

class Progress : public Control {
 public:
  const char* ClassName() const override { return "Progress"; }
  int value() const { return value_; }
  void SetValue(int value);
  void SetMin(int min) {
    min_ = min;
    Invalidate();
  }
  void SetMax(int max) {
    max_ = max;
    Invalidate();
  }
  int min() const { return min_; }
  int max() const { return max_; }
  void SetHorizontal(bool horizontal) {
    horizontal_ = horizontal;
    Invalidate();
  }
  // A horizontal bar filled from the right (a right-to-left language).
  void SetFromRight(bool fromRight) {
    fromRight_ = fromRight;
    Invalidate();
  }
  void SetProgressColor(QColor color) {
    progressColor_ = color;
    Invalidate();
  }
  void SetProgressImage(std::string file) {
    progressImage_ = std::move(file);
    Invalidate();
  }
  // The filled part of the rectangle.
  QRect FillRect() const;

 protected:
  void PaintStateImages(QPainter& painter) override;

 private:
  int value_ = 0, min_ = 0, max_ = 100;
  bool horizontal_ = true;
  bool fromRight_ = false;
  QColor progressColor_;
  std::string progressImage_;
};

}  // namespace kit
