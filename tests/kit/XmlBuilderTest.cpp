/*
 * Builds windows and boxes from skins held in memory and checks the resulting controls, the
 * returned error and the text printed to stderr. Both parameterised suites put the files of a case
 * into a SkinScope, capture stderr and build from test/skin.xml. The first pins the wording and
 * line number of single mistakes, the second checks that extreme skins still end with at most one
 * printed line. The plain tests at the end cover includes, the control factory and filling an
 * existing box with and without the cache. The SkinScope comes first in each test, since the
 * builder reads through the current skin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "kit/KitTestSupport.h"
#include "kit/Label.h"
#include "kit/Skin.h"
#include "kit/XmlBuilder.h"
#include "support/Deadline.h"

namespace {

using namespace std::chrono_literals;

// The message is independent of whether the window builds: it is searched for as a substring in
// both the returned error and the printed text, so even a case that builds has to report
// something.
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
  // A null text adds no entry at all, which makes the file missing rather than empty.
  if (c.file) files["test/skin.xml"] = c.file;
  kit_test::SkinScope skin(files);
  testing::internal::CaptureStderr();
  kit::XmlBuilder builder;
  const kit::BuildResult result = builder.BuildWindow("test/skin.xml");
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.root != nullptr, c.builds);
  EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(printed.rfind("kit: ", 0), 0u) << printed;
  EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
}

// Line numbers count from 1 in the file: the Slider stands after three line breaks, hence
// skin.xml:4. For BadXml just the file name and the colon are compared, which leaves the parser's
// own wording open.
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
    [](const auto& test) { return std::string(test.param.name); });

// Skins a damaged or hostile package may hold. Each build ends (a build that never ends fails
// the test through the deadline), and its errors come out as one line.
struct HostileCase {
  const char* name;
  // A function instead of the files themselves, so the large skins are generated when their case
  // runs and not while the tests are registered.
  kit_test::Files (*files)();  // below the theme folder; the build starts at test/skin.xml
  bool builds;
  const char* message;  // in the one line printed; null: nothing printed
};

std::string Window(const std::string& inside) {
  return "<Window><VBox>" + inside + "</VBox></Window>";
}

// The file is still open when its first Include is reached, so the build has to stop there.
// Following the includes would double the work at each level without end.
kit_test::Files SelfIncludedTwice() {
  return {{"test/skin.xml", Window(R"(<Include source="skin.xml"/><Include source="skin.xml"/>)")}};
}

// The cycle shows only when the whole chain of open files is checked: skin.xml includes a.xml,
// whose direct parent is not a.xml, and a.xml leads back to skin.xml.
kit_test::Files CycleThroughAnotherFile() {
  return {{"test/skin.xml", Window(R"(<Include source="a.xml"/>)")},
          {"test/a.xml", R"(<Window><Label/><Include source="skin.xml"/></Window>)"}};
}

// No file includes itself, yet each level doubles the work: 2^40 controls.
kit_test::Files TwoIncludesPerLevel() {
  kit_test::Files files{{"test/skin.xml", Window(R"(<Include source="f0.xml"/>)")}};
  const int levels = 40;
  // Writes f0.xml to f39.xml, each including the next file twice: f1 is reached 2 times, f2 4
  // times, f3 8 times. A check for cycles finds nothing here, so the count of elements has to end
  // the build.
  for (int i = 0; i < levels; ++i) {
    const std::string next = "f" + std::to_string(i + 1) + ".xml";
    files["test/f" + std::to_string(i) + ".xml"] =
        "<Window><Include source=\"" + next + "\"/><Include source=\"" + next + "\"/></Window>";
  }
  // Closes the chain; without f40.xml the includes of f39.xml would name a missing file.
  files["test/f" + std::to_string(levels) + ".xml"] = "<Window><Control/></Window>";
  return files;
}

// One file of a mebibyte read again for every include.
kit_test::Files LargeFileIncludedOften() {
  // The 24 includes add up to a little over 24 MiB of text but bring only one control each, so the
  // amount read is the limit reached and not the number of elements.
  std::string includes;
  for (int i = 0; i < 24; ++i) includes += R"(<Include source="large.xml"/>)";
  return {
      {"test/skin.xml", Window(includes)},
      {"test/large.xml", "<Window><!--" + std::string(1 << 20, '-') + "--><Control/></Window>"}};
}

// The tags balance, so the depth is what has to be refused. Code that calls itself once per level
// could run out of stack on such a tree.
kit_test::Files NestedTwoHundredThousandLevels() {
  const int levels = 200000;
  std::string text = "<Window>";
  for (int i = 0; i < levels; ++i) text += "<VBox>";
  for (int i = 0; i < levels; ++i) text += "</VBox>";
  return {{"test/skin.xml", text + "</Window>"}};
}

// Each of the 5000 controls has the same bad width on a line of its own. The window still builds,
// and the errors must be gathered into one line that gives their number.
kit_test::Files ManyBadAttributes() {
  std::string controls;
  for (int i = 0; i < 5000; ++i) controls += "<Control width=\"wide\"/>\n";
  return {{"test/skin.xml", Window(controls)}};
}

// The first include of part.xml is finished before the second begins. A check that remembered each
// file it had ever read, instead of those still open, would refuse this valid skin.
kit_test::Files SameFileTwiceIsNoCycle() {
  return {{"test/skin.xml", Window(R"(<Include source="part.xml"/><Include source="part.xml"/>)")},
          {"test/part.xml", "<Window><Label/></Window>"}};
}

// gtest finds this function through the namespace of its argument, so it must stay beside
// HostileCase. Without it gtest would print a parameter as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileSkinTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSkinTest, BuildEndsAndReportsOnce) {
  const HostileCase& c = GetParam();
  kit_test::SkinScope skin(c.files());
  // Declared outside the block so that it outlives the deadline, which covers just the build.
  kit::BuildResult result;
  {
    const testing_support::Deadline deadline(60s, std::string("building ") + c.name);
    testing::internal::CaptureStderr();
    result = kit::XmlBuilder().BuildWindow("test/skin.xml");
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.root != nullptr, c.builds) << result.error;
  // Returns early because a null message cannot be passed to the search below.
  if (!c.message) {
    EXPECT_EQ(printed, "");
    return;
  }
  // Exactly one line break means one report, however many errors were met. The failure output is
  // cut to 2000 characters in case the build printed far more.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed.substr(0, 2000);
  EXPECT_EQ(printed.rfind("kit: ", 0), 0u) << printed.substr(0, 2000);
  EXPECT_NE(printed.find(c.message), std::string::npos) << printed.substr(0, 2000);
}

// Each expected text names the limit that should end the build, so a case stopped by a different
// one fails.
INSTANTIATE_TEST_SUITE_P(
    Skins, HostileSkinTest,
    ::testing::Values(
        HostileCase{"SelfIncludedTwice", SelfIncludedTwice, false, "already being included"},
        HostileCase{"CycleThroughAnotherFile", CycleThroughAnotherFile, false,
                    "already being included"},
        HostileCase{"TwoIncludesPerLevel", TwoIncludesPerLevel, false, "elements"},
        HostileCase{"LargeFileIncludedOften", LargeFileIncludedOften, false, "bytes"},
        HostileCase{"NestedTwoHundredThousandLevels", NestedTwoHundredThousandLevels, false,
                    "levels of nesting"},
        HostileCase{"ManyBadAttributes", ManyBadAttributes, true, "(5000 errors in this build)"},
        HostileCase{"SameFileTwiceIsNoCycle", SameFileTwiceIsNoCycle, true, nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

// The Include is replaced by the two labels of part.xml, which with the web control and Fancy
// gives four children. The root is the VBox itself, while the attributes of Window arrive in
// result.window. The factory is asked twice, for CefControl and Fancy; built-in classes such as
// Label do not reach it.
TEST(BuilderTest, IncludeAndFactoryAndPlaceholder) {
  kit_test::SkinScope skin(kit_test::Files{
      {"test/skin.xml",
       R"(<Window size="10,10"><VBox><Include source="part.xml"/><CefControl name="web"/><Fancy name="f"/></VBox></Window>)"},
      {"test/part.xml", R"(<Window><Label name="inc1"/><Label name="inc2"/></Window>)"}});
  int asked = 0;
  kit::XmlBuilder builder([&](const std::string& cls) -> std::unique_ptr<kit::Control> {
    ++asked;
    if (cls == "Fancy") return std::make_unique<kit::Label>();
    return nullptr;  // no browser: the placeholder serves
  });
  const kit::BuildResult result = builder.BuildWindow("test/skin.xml");
  ASSERT_TRUE(result.root) << result.error;
  auto* box = dynamic_cast<kit::Box*>(result.root.get());
  ASSERT_EQ(box->Count(), 4);
  EXPECT_EQ(box->ItemAt(0)->name(), "inc1");
  EXPECT_STREQ(box->ItemAt(2)->ClassName(), "Control");
  EXPECT_STREQ(box->FindByName("f")->ClassName(), "Label");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(result.window.size, QSize(10, 10));
}

// The outer element of the file is not added as a child: its attributes go to the box passed in,
// hence the height of 30, and its children become the children of that box. The first fill must
// come before the file is changed, as it puts the old parse into the cache.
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
  ASSERT_TRUE(builder.FillBox(second, "test/item.xml", true, error));
  EXPECT_TRUE(second.FindByName("title"));
  kit::Box third;
  ASSERT_TRUE(builder.FillBox(third, "test/item.xml", false, error));
  EXPECT_TRUE(third.FindByName("other"));
  kit::Box missing;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(builder.FillBox(missing, "test/none.xml", false, error));
  // The text is dropped, but the call is needed to end the capture, since gtest allows only one
  // stderr capture at a time.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "Failed to load xml file resources/themes/default/test/none.xml");
}

}  // namespace
