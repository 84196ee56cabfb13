// Containers laying their children out top to bottom (VBox) or left to right (HBox).
#pragma once

#include "kit/Box.h"
#include "kit/LinearLayout.h"

namespace kit {

class VBox : public Box {
 public:
  const char* ClassName() const override { return "VBox"; }
  QSize EstimateSize(QSize available) const override {
    return EstimateLinear(*this, available, Axis::kVertical);
  }

 protected:
  void LayoutChildren(QRect inner) override {
    LayoutLinear(*this, inner, Axis::kVertical, 0, true);
  }
};

class HBox : public Box {
 public:
  const char* ClassName() const override { return "HBox"; }
  QSize EstimateSize(QSize available) const override {
    return EstimateLinear(*this, available, Axis::kHorizontal);
  }

 protected:
  void LayoutChildren(QRect inner) override {
    LayoutLinear(*this, inner, Axis::kHorizontal, 0, true);
  }
};

}  // namespace kit
