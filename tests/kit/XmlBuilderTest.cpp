/*
 * Checks how skin XML becomes a tree of controls, and what is reported when it cannot. Each test
 * hands its files to a SkinScope as a map from path to text, then lets an XmlBuilder read them by
 * their short theme path. Failures are read twice, from the error text the builder returns and
 * from what it prints to stderr, so capturing has to start before the build.
 */
#include <gtest/gtest.h>

#include "kit/KitTestSupport.h"
#include "kit/Label.h"
#include "kit/Skin.h"
#include "kit/XmlBuilder.h"

namespace {

// One faulty skin and its outcome. The message is only a part of the expected text and is searched
// for in both the returned error and the printed line.
struct ErrorCase {
  const char* name;
  const char* file;  // test/skin.xml; null: the file is missing
  bool builds;       // a bad attribute is reported but the window still builds
  const char* message;
};

class BuilderErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BuilderErrorTest, ReportsFileLineAndExpectation) {
  const ErrorCase& c = GetParam();
  std::map<std::string, std::string> files;
  if (c.file) files["test/skin.xml"] = c.file;
  kit_test::SkinScope skin(files);
  testing::internal::CaptureStderr();
  kit::XmlBuilder builder;
  const kit::BuildResult result = builder.BuildWindow("test/skin.xml");
  const std::string printed = testing::internal::GetCapturedStderr();
  // The error text is checked for every row, so a window that builds despite a bad attribute must
  // still carry its error in the result.
  EXPECT_EQ(result.root != nullptr, c.builds);
  EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
  // Searching backwards from position 0 can match only at the very start, so this demands the
  // prefix there.
  EXPECT_EQ(printed.rfind("kit: ", 0), 0u) << printed;
  EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
}

// Line numbers count from 1: in UnknownClass three line breaks precede the Slider, hence
// skin.xml:4.
INSTANTIATE_TEST_SUITE_P(
    Errors, BuilderErrorTest,
    ::testing::Values(
        ErrorCase{"MissingFile", nullptr, false,
                  "Failed to load xml file resources/themes/default/test/skin.xml"},
        ErrorCase{"BadXml", "<Window>\n<VBox>\n<Label text='a'>\n</VBox></Window>", false,
                  "test/skin.xml:"},
        ErrorCase{"UnknownClass", "<Window>\n<VBox>\n\n<Slider/></VBox></Window>", false,
                  "skin.xml:4: <Slider>: expected a control class"},
        ErrorCase{"BadAttributeValue", "<Window><VBox>\n<Control width=\"wide\"/></VBox></Window>",
                  true,
                  "skin.xml:2: <Control>: expected width=\"wide\" to be a number, auto or stretch"},
        ErrorCase{"UnknownAttribute", "<Window><VBox>\n<Label group=\"g\"/></VBox></Window>", true,
                  "an attribute of Label instead of \"group\""},
        ErrorCase{"UnknownGlobalClass", "<Window><VBox class=\"nothing\"/></Window>", true,
                  "to name a Class of global.xml"},
        ErrorCase{"NotAWindow", "<VBox/>", false, "expected root element Window"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuilderTest, IncludeAndFactoryAndPlaceholder) {
  kit_test::SkinScope skin(kit_test::Files{
      {"test/skin.xml",
       R"(<Window size="10,10"><VBox><Include source="part.xml"/><CefControl name="web"/><Fancy name="f"/></VBox></Window>)"},
      {"test/part.xml", R"(<Window><Label name="inc1"/><Label name="inc2"/></Window>)"}});
  // Counts the classes the builder hands to the factory. Only CefControl and Fancy get there;
  // VBox, Label and Include are resolved without it.
  int asked = 0;
  kit::XmlBuilder builder([&](const std::string& cls) -> std::unique_ptr<kit::Control> {
    ++asked;
    if (cls == "Fancy") return std::make_unique<kit::Label>();
    return nullptr;  // no browser: the placeholder serves
  });
  const kit::BuildResult result = builder.BuildWindow("test/skin.xml");
  ASSERT_TRUE(result.root) << result.error;
  auto* box = dynamic_cast<kit::Box*>(result.root.get());
  // The included file's Window adds no level of its own: its two labels take the place of the
  // Include, giving inc1, inc2, web, f.
  ASSERT_EQ(box->Count(), 4);
  EXPECT_EQ(box->ItemAt(0)->name(), "inc1");
  EXPECT_STREQ(box->ItemAt(2)->ClassName(), "Control");
  EXPECT_STREQ(box->FindByName("f")->ClassName(), "Label");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(result.window.size, QSize(10, 10));
}

// FillBox applies the root element to a box the caller owns, so the height of 30 lands on the box
// itself and the title becomes its child.
TEST(BuilderTest, FillBoxWithAndWithoutCache) {
  kit_test::SkinScope skin(
      kit_test::Files{
          {"test/item.xml",
           R"(<Window><ListContainerElement height="30"><Label name="title" textid="K"/></ListContainerElement></Window>)"}},
      "K = Hello\n");
  kit::XmlBuilder builder;
  kit::Box first, second;
  std::string error;
  ASSERT_TRUE(builder.FillBox(first, "test/item.xml", true, error)) << error;
  EXPECT_EQ(first.height().value, 30);
  ASSERT_TRUE(first.FindByName("title"));
  EXPECT_EQ(first.FindByName("title")->Text(), "Hello");
  // The cached parse serves although the file changed; an uncached fill reads it again.
  skin.reader.files[kit::Skin::ThemePath("test/item.xml")] =
      R"(<Window><ListContainerElement><Label name="other"/></ListContainerElement></Window>)";
  // Shows the old title only because the first fill, also with caching on, stored the parse before
  // the file was replaced.
  ASSERT_TRUE(builder.FillBox(second, "test/item.xml", true, error));
  EXPECT_TRUE(second.FindByName("title"));
  kit::Box third;
  ASSERT_TRUE(builder.FillBox(third, "test/item.xml", false, error));
  EXPECT_TRUE(third.FindByName("other"));
  kit::Box missing;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(builder.FillBox(missing, "test/none.xml", false, error));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "Failed to load xml file resources/themes/default/test/none.xml");
}

}  // namespace
