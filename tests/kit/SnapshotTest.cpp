// What a person sees: a small skin rendered off screen and compared with a committed reference
// within a tolerance (font rasterisers differ slightly between machines). Run with
// KIT_UPDATE_REFERENCES=1 to write the references again after an intended change.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "kit/FontSetup.h"
#include "kit/KitTestSupport.h"

namespace {

const char* kSkin = R"(<Window size="200,100" shadowattached="false" bkcolor="#ff1b2235">
  <VBox padding="8,8,8,8" childmargin="6">
    <HBox height="28" childmargin="6">
      <Button name="ok" width="88" bkcolor="#ffffb900" borderround="6,6" text="CONFIRM"
              font="system_bold_16" normaltextcolor="#ffc57c00" align="center vcenter"/>
      <Button name="cancel" width="88" bordersize="1" bordercolor="white" borderround="6,6"
              text="CANCEL" normaltextcolor="white" align="center vcenter"/>
    </HBox>
    <Label text="Downloading" normaltextcolor="white" height="20" endellipsis="true"/>
    <Progress height="8" bkcolor="#66ffffff" progresscolor="white" value="40"/>
  </VBox>
</Window>)";

// The name serves twice, as the file stem of the reference picture and as the gtest case name, so
// it may hold only letters, digits and underscores.
struct SnapshotCase {
  const char* name;
  qreal ratio;
};

class SnapshotTest : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(SnapshotTest, MatchesReference) {
  kit_test::SkinScope skin;
  kit_test::UseFixedFonts();
  auto window = kit_test::MakeWindow(kSkin);
  ASSERT_TRUE(window);
  // Both pictures are brought to one pixel format before the comparison, so a difference in how
  // they are stored does not count as a difference in what is drawn.
  const QImage image =
      window->RenderToImage(GetParam().ratio).convertToFormat(QImage::Format_ARGB32);
  const std::string reference =
      std::string(SOURCE_DIR) + "/tests/kit/reference/" + GetParam().name + ".png";
  // Only the presence of the variable counts, so a value of 0 rewrites the references as well. The
  // test then ends as skipped, because nothing was compared.
  if (std::getenv("KIT_UPDATE_REFERENCES")) {
    ASSERT_TRUE(kit_test::SavePng(image, reference));
    GTEST_SKIP() << "reference written: " << reference;
  }
  QImage expected(QString::fromStdString(reference));
  ASSERT_FALSE(expected.isNull()) << "no reference " << reference;
  expected = expected.convertToFormat(QImage::Format_ARGB32);
  const double share = kit_test::DifferentShare(image, expected, 48);
  // A share of exactly 0.02 still passes. Above it the rendered picture is saved under a relative
  // path, so it lands in the working directory of the test run, for example as
  // small_dialog_1x-actual.png.
  if (share > 0.02) kit_test::SavePng(image, std::string(GetParam().name) + "-actual.png");
  EXPECT_LE(share, 0.02) << "differs from " << reference;
}

INSTANTIATE_TEST_SUITE_P(Skins, SnapshotTest,
                         ::testing::Values(SnapshotCase{"small_dialog_1x", 1},
                                           SnapshotCase{"small_dialog_2x", 2}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
