#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "kit/KitTestSupport.h"
#include "kit/PackageSelection.h"
#include "kit/Skin.h"
#include "kit/TestZip.h"
#include "platform/Resources.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"

namespace {

TEST(SkinTest, ReloadDropsTextsAndCachedFiles) {
  kit_test::SkinScope skin(
      kit_test::Files{
          {"test/skin.xml",
           R"(<Window size="100,40" shadowattached="false"><VBox><Label name="l" textid="K"/></VBox></Window>)"}},
      "K = First\n");
  kit_test::TestWindow window;
  ASSERT_TRUE(window.Create(nullptr, "TestWindow"));
  EXPECT_EQ(window.FindControl("l")->Text(), "First");
  std::string text, error;
  ASSERT_TRUE(kit::Skin::Current().CachedDocument("test/skin.xml", text, error));

  kit_test::MemoryReader next;
  next.files = skin.reader.files;
  next.files["resources/lang/en.ini"] = "K = Second\n";
  next.files.erase(kit::Skin::ThemePath("test/skin.xml"));
  kit::Skin::Current().Reload(&next);
  EXPECT_EQ(window.FindControl("l")->Text(), "Second");
  EXPECT_FALSE(kit::Skin::Current().CachedDocument("test/skin.xml", text, error));
  EXPECT_EQ(error, "Failed to load xml file resources/themes/default/test/skin.xml");
}

TEST(SkinTest, MissingLanguageTableLeavesTextsEmpty) {
  kit_test::SkinScope skin;
  skin.reader.files.erase("resources/lang/en.ini");
  kit::Skin::Current().Start(&skin.reader, "en");
  EXPECT_TRUE(kit::Skin::Current().language().empty());
  EXPECT_EQ(kit::Skin::Current().Text("STRING_CONFIRM"), "");
  // The colours of global.xml still resolve, a literal too.
  EXPECT_EQ(kit::Skin::Current().Color("red"), QColor(255, 0, 0));
  EXPECT_EQ(kit::Skin::Current().Color("#80ff0000"), QColor(255, 0, 0, 128));
}

// A key the chosen table lacks or leaves empty shows English: the package's own table first,
// then the one of the package built into the executable (a package beside the launcher from
// an older release lacks the newer keys). Buttons otherwise lose their labels.
TEST(SkinTest, MissingOrEmptyTextsFallBackToEnglish) {
  testing_support::TempFolder folder;
  std::string builtIn;
  ASSERT_TRUE(kit_test::WriteZip(
      folder / "builtin.zip", {{"resources/lang/en.ini", "NEW = Built in\nOLD = Old built in\n"}}));
  ASSERT_TRUE(util::ReadWholeFile(folder / "builtin.zip", builtIn));
  platform::RegisterResource(
      kit::kBuiltInPackageType, kit::kBuiltInPackageNumber,
      {reinterpret_cast<const unsigned char*>(builtIn.data()), builtIn.size()});
  {
    kit_test::SkinScope skin;
    skin.reader.files["resources/lang/en.ini"] = "OLD = Package\nEMPTY = Retry\n";
    skin.reader.files["resources/lang/vi.ini"] = "OWN = Của tôi\nEMPTY =\n";
    kit::Skin::Current().Start(&skin.reader, "vi");
    const struct {
      const char* key;
      const char* expected;
    } cases[] = {
        {"OWN", "Của tôi"},   // the table's own text
        {"EMPTY", "Retry"},   // left empty: the package's English
        {"OLD", "Package"},   // missing: the package's English before the built-in one
        {"NEW", "Built in"},  // missing from the package: the executable's English
        {"UNKNOWN", ""},      // nobody has it
    };
    for (const auto& c : cases) EXPECT_EQ(kit::Skin::Current().Text(c.key), c.expected) << c.key;
  }
  platform::UnregisterResource(kit::kBuiltInPackageType, kit::kBuiltInPackageNumber);
}

}  // namespace

// 2x art from a ratio above 1.25 (a 1.5 screen, or a 2x screen drawing a window at 0.65).
TEST(SkinTest, DoubleArtAboveOnePointTwoFive) {
  const std::string one = kit_test::Png({4, 4}, Qt::red), two = kit_test::Png({8, 8}, Qt::blue);
  kit_test::SkinScope skin(
      kit_test::Files{{"test/i.png", one}, {"test/i@2x.png", two}, {"test/only.png", one}});
  const struct {
    qreal ratio;
    qreal picked;
  } cases[] = {{1.0, 1}, {1.25, 1}, {1.3, 2}, {1.5, 2}, {2.0, 2}};
  for (const auto& c : cases) {
    const QPixmap image = kit::Skin::Current().Image("test/i.png", c.ratio);
    EXPECT_EQ(image.devicePixelRatio(), c.picked) << c.ratio;
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(4, 4)) << c.ratio;
  }
  // Without 2x art the 1x art serves.
  EXPECT_EQ(kit::Skin::Current().Image("test/only.png", 1.5).devicePixelRatio(), 1);
}
