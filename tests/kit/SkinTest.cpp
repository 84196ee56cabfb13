#include <gtest/gtest.h>

#include "kit/KitTestSupport.h"
#include "kit/Skin.h"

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

}  // namespace
