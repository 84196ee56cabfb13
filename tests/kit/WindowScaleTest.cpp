#include <gtest/gtest.h>

#include "kit/WindowScale.h"

namespace {

TEST(WindowScaleTest, FitsTheAvailableAreaWithOneFactor) {
  struct Case {
    QSize client;
    int margin;
    QSize available;
    qreal factor;
  } const cases[] = {
      {{1340, 750}, 0, {1920, 1080}, 1},             // fits: never drawn larger
      {{1340, 750}, 14, {1368, 778}, 1},             // fits exactly with the shadow
      {{1340, 750}, 0, {1280, 720}, 1280.0 / 1340},  // width limits
      {{1340, 750}, 0, {1280, 600}, 0.8},            // height limits
      {{1340, 750}, 14, {1024, 600}, 996.0 / 1340},  // the margin stays unscaled
      {{1340, 750}, 0, {}, 1},                       // no screen known
      {{}, 0, {800, 600}, 1},                        // no size given
  };
  for (const Case& c : cases) {
    const qreal factor = kit::FitScale(c.client, c.margin, c.available);
    EXPECT_DOUBLE_EQ(factor, c.factor) << c.available.width() << "x" << c.available.height();
    // Drawn through the factor, the window and its margin lie within the area.
    const QSize drawn = kit::ScaledSize(c.client, factor) + QSize(2, 2) * c.margin;
    if (!c.available.isEmpty()) {
      EXPECT_LE(drawn.width(), c.available.width());
      EXPECT_LE(drawn.height(), c.available.height());
    }
  }
  EXPECT_EQ(kit::ScaledSize({1340, 750}, 0.8), QSize(1072, 600));
  EXPECT_EQ(kit::UnscaledSize({1072, 600}, 0.8), QSize(1340, 750));
}

TEST(WindowScaleTest, PlacementStaysInsideTheAvailableArea) {
  const QRect available(0, 0, 1280, 720);
  struct Case {
    QRect frame;
    QPoint topLeft;
  } const cases[] = {
      {{100, 50, 400, 300}, {100, 50}},     // inside: unchanged
      {{-45, -23, 1340, 750}, {0, 0}},      // larger: its top-left corner shows
      {{1000, 600, 400, 300}, {880, 420}},  // over the right and bottom edges
      {{-300, -200, 200, 100}, {0, 0}},     // over the left and top edges
      {{-10, 100, 1280, 300}, {0, 100}},    // as wide as the area
  };
  for (const Case& c : cases) EXPECT_EQ(kit::ClampIntoArea(c.frame, available), c.topLeft);
  // Offset areas (a second screen, a panel at the top).
  EXPECT_EQ(kit::ClampIntoArea({1900, 0, 400, 300}, {1920, 30, 1280, 690}), QPoint(1920, 30));
  EXPECT_EQ(kit::ClampIntoArea({5, 5, 10, 10}, {}), QPoint(5, 5));
}

}  // namespace
