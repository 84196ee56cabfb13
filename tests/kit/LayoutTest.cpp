/*
 * Checks where the layout puts controls and which image file is drawn at a given scale and
 * language. Each test starts a skin in memory, builds a window from a short skin text, and
 * compares control rectangles or rendered pixels with exact values. Rectangles are in logical
 * pixels relative to the window, so a shadow margin shifts them. The skin scope is created before
 * the window and so is destroyed after it.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetrics>

#include "kit/Box.h"
#include "kit/KitTestSupport.h"

namespace {

struct LayoutCase {
  const char* name;
  const char* body;  // the root container, inside a 200x100 window without shadow
  // Only the controls listed here are checked; a case can leave others out, as the hidden child's
  // case does.
  std::vector<std::pair<const char*, QRect>> expected;
};

// The default attributes switch the shadow off, so the root container starts at 0,0 and fills
// 200x100. The shadow test passes its own attributes to keep it.
std::string Skin(const std::string& body,
                 const char* window = "size=\"200,100\" shadowattached=\"false\"") {
  return std::string("<Window ") + window + ">" + body + "</Window>";
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  // A fixture member, so each case gets a freshly started skin that is reset after the test body
  // has destroyed its window.
  kit_test::SkinScope skin;
};

TEST_P(LayoutTest, ChildRectangles) {
  const LayoutCase& c = GetParam();
  auto window = kit_test::MakeWindow(Skin(c.body));
  ASSERT_TRUE(window);
  window->LayoutNow();
  for (const auto& [name, rect] : c.expected) {
    kit::Control* control = window->FindControl(name);
    // Stops at a missing control, because the next line would dereference null.
    ASSERT_TRUE(control) << name;
    EXPECT_EQ(control->rect(), rect) << name;
  }
}

// Fixed sizes and gaps are taken off first and the rest is shared. In PaddingChildMarginShares the
// inner height is 80; minus 20 for "a" and two gaps of 5 this leaves 50, so "b" and "c" get 25
// each, at 10+20+5 = 35 and 35+25+5 = 65. In MarginsAddedByTheParent "b" starts at 6+20+8 = 34. In
// MinWidthWins only 50 remain, yet "b" keeps 80 and runs past the window's edge. A float's `pos`
// is left, top, right, bottom: 10,20,60,50 gives 50x30, with no padding added.
INSTANTIATE_TEST_SUITE_P(
    Skins, LayoutTest,
    ::testing::Values(
        LayoutCase{
            "FixedStretchFixed",
            R"(<HBox><Control name="a" width="50"/><Control name="b"/><Control name="c" width="30"/></HBox>)",
            {{"a", QRect(0, 0, 50, 100)},
             {"b", QRect(50, 0, 120, 100)},
             {"c", QRect(170, 0, 30, 100)}}},
        LayoutCase{
            "PaddingChildMarginShares",
            R"(<VBox padding="10,10,10,10" childmargin="5"><Control name="a" height="20"/><Control name="b"/><Control name="c"/></VBox>)",
            {{"a", QRect(10, 10, 180, 20)},
             {"b", QRect(10, 35, 180, 25)},
             {"c", QRect(10, 65, 180, 25)}}},
        LayoutCase{
            "NegativeChildMarginOverlaps",
            R"(<HBox childmargin="-4"><Control name="a" width="50"/><Control name="b" width="50"/><Control name="c" width="50"/></HBox>)",
            {{"a", QRect(0, 0, 50, 100)},
             {"b", QRect(46, 0, 50, 100)},
             {"c", QRect(92, 0, 50, 100)}}},
        LayoutCase{
            "MarginsAddedByTheParent",
            R"(<VBox><Control name="a" height="20" margin="5,6,7,8"/><Control name="b" height="10"/></VBox>)",
            {{"a", QRect(5, 6, 188, 20)}, {"b", QRect(0, 34, 200, 10)}}},
        LayoutCase{
            "CrossAxisAlignment",
            R"(<VBox><Control name="a" width="40" height="10" halign="center"/><Control name="b" width="40" height="10" halign="right"/></VBox>)",
            {{"a", QRect(80, 0, 40, 10)}, {"b", QRect(160, 10, 40, 10)}}},
        LayoutCase{"MaxWidthLeavesTheRestToOthers",
                   R"(<HBox><Control name="a" maxwidth="30"/><Control name="b"/></HBox>)",
                   {{"a", QRect(0, 0, 30, 100)}, {"b", QRect(30, 0, 170, 100)}}},
        LayoutCase{
            "MinWidthWins",
            R"(<HBox><Control name="a" width="150"/><Control name="b" minwidth="80"/></HBox>)",
            {{"a", QRect(0, 0, 150, 100)}, {"b", QRect(150, 0, 80, 100)}}},
        LayoutCase{
            "FloatIsPlacedAbsolutely",
            R"(<Box padding="5,5,5,5"><Control name="a" float="true" pos="10,20,60,50"/></Box>)",
            {{"a", QRect(10, 20, 50, 30)}}},
        LayoutCase{
            "AutoSizedContainer",
            R"(<HBox><HBox name="a" width="auto" childmargin="5"><Control width="30"/><Control width="30"/></HBox><Control name="b"/></HBox>)",
            {{"a", QRect(0, 0, 65, 100)}, {"b", QRect(65, 0, 135, 100)}}},
        LayoutCase{
            "OverlayAlignment",
            R"(<Box><Control name="a" width="20" height="10" halign="right" valign="bottom"/><Control name="b" width="20" height="10" halign="center" valign="center"/></Box>)",
            {{"a", QRect(180, 90, 20, 10)}, {"b", QRect(90, 45, 20, 10)}}},
        LayoutCase{"ClassAppliedBeforeOwnAttributes",
                   R"(<HBox><Button name="a" class="btn" width="60"/></HBox>)",
                   {{"a", QRect(0, 0, 60, 20)}}},
        LayoutCase{
            "HiddenChildTakesNoRoom",
            R"(<HBox><Control name="a" width="50" visible="false"/><Control name="b" width="50"/></HBox>)",
            {{"b", QRect(0, 0, 50, 100)}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LayoutTextTest, AutoSizeFollowsTextAndPadding) {
  kit_test::SkinScope skin;
  auto window = kit_test::MakeWindow(Skin(
      R"(<HBox><Label name="a" width="auto" text="Hello" font="system_bold_16" textpadding="4,0,6,0"/><Label name="b" text="x"/><Control name="c"/></HBox>)"));
  ASSERT_TRUE(window);
  kit::Control* a = window->FindControl("a");
  // Measured with the control's own font, since the width of the text depends on the fonts of the
  // machine. The horizontal padding 4 + 6 gives the 10 added below.
  const int advance = QFontMetrics(a->Font()).horizontalAdvance("Hello");
  EXPECT_EQ(a->rect(), QRect(0, 0, advance + 10, 100));
  // A label with text and no width sizes to it; the empty control takes the rest.
  kit::Control* b = window->FindControl("b");
  EXPECT_EQ(b->rect().width(), QFontMetrics(b->Font()).horizontalAdvance("x"));
  // QRect::right() is left + width - 1, so 199 is the last column of a window 200 wide.
  EXPECT_EQ(window->FindControl("c")->rect().right(), 199);
}

// Translucency is a static setting shared by the windows of the process, so the test sets it
// before each build and leaves it on for the tests that follow.
TEST(LayoutShadowTest, ShadowMarginMovesTheClientArea) {
  kit_test::SkinScope skin;
  kit::WindowBase::SetTranslucencyAvailable(true);
  auto window = kit_test::MakeWindow(
      Skin(R"(<HBox><Control name="a" width="50"/></HBox>)", "size=\"200,100\""));
  ASSERT_TRUE(window);
  // The margin is 14 on each side: 200 + 28 and 100 + 28. The client area keeps its full 200x100,
  // so "a" is moved by 14,14 but is still 100 high.
  EXPECT_EQ(window->size(), QSize(228, 128));
  EXPECT_EQ(window->FindControl("a")->rect(), QRect(14, 14, 50, 100));
  // Without a compositor the margin is dropped instead of painted opaque.
  kit::WindowBase::SetTranslucencyAvailable(false);
  auto plain = kit_test::MakeWindow(
      Skin(R"(<HBox><Control name="a" width="50"/></HBox>)", "size=\"200,100\""));
  EXPECT_EQ(plain->size(), QSize(200, 100));
  EXPECT_EQ(plain->FindControl("a")->rect(), QRect(0, 0, 50, 100));
  kit::WindowBase::SetTranslucencyAvailable(true);
}

using kit_test::Png;

// Each of the four image files has a colour of its own, so the expected colour tells which file
// was drawn.
struct ScaleCase {
  qreal ratio;
  bool adaptLanguage;
  QRgb expected;
};

class ImageScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// The same layout in logical pixels at 1x and 2x; the 2x image is picked from the package when
// it exists, the language variant before it.
TEST_P(ImageScaleTest, PicksTheVariantForTheScreen) {
  const ScaleCase& c = GetParam();
  kit_test::SkinScope skin(kit_test::Files{{"test/logo.png", Png({10, 10}, Qt::red)},
                                           {"test/logo@2x.png", Png({20, 20}, Qt::blue)},
                                           {"test/logo_en@2x.png", Png({20, 20}, Qt::green)},
                                           {"test/logo_en.png", Png({10, 10}, Qt::yellow)}});
  const std::string adapt = c.adaptLanguage ? " bkimageadaptlanguage=\"true\"" : "";
  auto window =
      kit_test::MakeWindow(Skin("<Box><Control name=\"logo\" width=\"auto\" height=\"auto\"" +
                                adapt + " bkimage=\"logo.png\"/></Box>"));
  ASSERT_TRUE(window);
  // The automatic size is 10x10 at both scales: the 20x20 file of the 2x variant must not make the
  // control larger.
  EXPECT_EQ(window->FindControl("logo")->rect(), QRect(0, 0, 10, 10));
  const QImage image = window->RenderToImage(c.ratio);
  EXPECT_EQ(image.size(), QSize(200, 100) * c.ratio);
  // The sample point is scaled with the image: at 2x it is 10,10 in a picture of 400x200, the
  // middle of the logo's 20x20 device pixels.
  EXPECT_EQ(image.pixel(QPoint(5, 5) * c.ratio), c.expected);
}

// Red and blue are the plain files at 1x and 2x; yellow and green are the language files. All four
// exist in the package, so the cases test preference and not fallback.
INSTANTIATE_TEST_SUITE_P(Scales, ImageScaleTest,
                         ::testing::Values(ScaleCase{1, false, qRgb(255, 0, 0)},
                                           ScaleCase{2, false, qRgb(0, 0, 255)},
                                           ScaleCase{1, true, qRgb(255, 255, 0)},
                                           ScaleCase{2, true, qRgb(0, 255, 0)}));

// The only file is the plain one, though the control asks for a language variant.
TEST(ImageLanguageTest, MissingLanguageVariantFallsBackToThePlainImage) {
  kit_test::SkinScope skin(kit_test::Files{{"test/logo.png", Png({10, 10}, Qt::red)}});
  auto window = kit_test::MakeWindow(
      Skin(R"(<Box><Control name="logo" bkimageadaptlanguage="true" bkimage="logo.png"/></Box>)"));
  ASSERT_TRUE(window);
  // The control has no size of its own and fills the box. The point lies outside the image's own
  // 10x10, so the image also has to cover the larger control.
  EXPECT_EQ(window->RenderToImage(1).pixel(50, 50), qRgb(255, 0, 0));
}

}  // namespace
