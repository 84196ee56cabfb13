/*
 * Checks how a global XML text becomes fonts, colours and attribute classes that are looked up by
 * name, and how font files become slot families and ready-made fonts. The resource tests call
 * Parse first: it fills the object that the lookups read, or writes a message into the error
 * string. The font tests call Apply first, and the slots, antialiasing and MakeFont then answer
 * from what that call set. One test needs fonts installed on the machine and skips itself without
 * them.
 */
#include <gtest/gtest.h>

#include "kit/FontSetup.h"
#include "kit/GlobalResources.h"

namespace {

// Two fonts are marked default and blue is given twice, so the lookups below show which entry
// counts: the first one for default fonts, the last one for colours.
const char* kGlobal = R"(<?xml version="1.0" encoding="utf-8"?>
<Global>
  <Font id="system_12" name="system" size="12" default="true"/>
  <Font id="system_bold_56" name="system" size="56" bold="true"/>
  <Font id="system_button_12" name="button" size="12" default="true"/>
  <Font id="system_underline_16" name="system" size="16" underline="true"/>
  <TextColor name="blue" value="#ff0000ff"/>
  <TextColor name="white" value="#ffffffff"/>
  <TextColor name="blue" value="#ff006DD9"/>
  <Class name="progress_white" bkcolor="transbkwhite_p40" progresscolor="white" max="100"/>
</Global>
)";

TEST(GlobalResourcesTest, FontsColoursAndClasses) {
  kit::GlobalResources global;
  std::string error;
  ASSERT_TRUE(global.Parse(kGlobal, "global.xml", error)) << error;
  EXPECT_EQ(global.Font("system_bold_56").size, 56);
  EXPECT_TRUE(global.Font("system_bold_56").bold);
  EXPECT_TRUE(global.Font("system_underline_16").underline);
  EXPECT_EQ(global.Font("unknown").size, 12);  // the first default
  // Both default fonts have size 12, so it is the name that shows which one answered.
  EXPECT_EQ(global.Font("unknown").name, "system");
  EXPECT_EQ(global.Color("blue"), 0xff006DD9u);  // the later value wins
  EXPECT_EQ(global.Color("#80112233"), 0x80112233u);
  // Six digits carry no alpha, so the colour comes out opaque: #112233 gives 0xff112233. Five
  // digits fit neither this form nor the eight-digit one.
  EXPECT_EQ(global.Color("#112233"), 0xff112233u);
  EXPECT_FALSE(global.Color("nocolour"));
  EXPECT_FALSE(global.Color("#12345"));
  const auto* progress = global.Class("progress_white");
  ASSERT_TRUE(progress);
  // The class's own name is its key and not one of its attributes, which leaves bkcolor,
  // progresscolor and max.
  EXPECT_EQ(progress->size(), 3u);
  EXPECT_EQ((*progress)[0], (std::pair<std::string, std::string>{"bkcolor", "transbkwhite_p40"}));
}

TEST(GlobalResourcesTest, BadXmlNamesFileAndLine) {
  kit::GlobalResources global;
  std::string error;
  EXPECT_FALSE(global.Parse("<Global>\n<Font id='a'\n</Global>", "global.xml", error));
  EXPECT_NE(error.find("global.xml:"), std::string::npos) << error;
  EXPECT_NE(error.find("expected"), std::string::npos) << error;
  EXPECT_FALSE(global.Parse("<Other/>", "global.xml", error));
  // The search is case-sensitive, so global.xml in the message is not enough to satisfy it.
  EXPECT_NE(error.find("Global"), std::string::npos) << error;
}

struct OverrideCase {
  // nullopt means that no override was given, which leaves antialiasing on; a string that is
  // present but not recognised turns it off.
  std::optional<std::string> override;
  bool antialias;
};

class FontSetupTest : public ::testing::TestWithParam<OverrideCase> {
 protected:
  void TearDown() override { kit::FontSetup::Current().Reset(); }
};

TEST_P(FontSetupTest, RenderingOverride) {
  kit::FontSetup setup;
  setup.Apply(true, {}, GetParam().override);
  EXPECT_EQ(setup.antialias(), GetParam().antialias);
}

// The names are compared with their case: taa keeps antialiasing, TAA does not.
INSTANTIATE_TEST_SUITE_P(Overrides, FontSetupTest,
                         ::testing::Values(OverrideCase{std::nullopt, true},
                                           OverrideCase{"taa", true},
                                           OverrideCase{"text_anti_alias", true},
                                           OverrideCase{"TAA", false}, OverrideCase{"", false},
                                           OverrideCase{"aliased", false}));

TEST(FontSetupSlotsTest, SlotsTakeTheFamiliesTheFilesReport) {
  kit::FontSetup setup;
  setup.Apply(true,
              {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
               "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
               {"/usr/share/fonts/truetype/tlwg/Loma.ttf"}},
              std::nullopt);
  if (setup.SlotFamily(kit::FontSlot::kSystemRegular).isEmpty())
    GTEST_SKIP() << "fonts-noto-cjk is not installed";
  EXPECT_EQ(setup.SlotFamily(kit::FontSlot::kSystemRegular), "Noto Sans CJK SC");
  // No italic file is passed, yet the italic button slot still has a family.
  EXPECT_EQ(setup.SlotFamily(kit::FontSlot::kButtonItalic), "Noto Sans CJK SC");
  const QFont bold = setup.MakeFont({"button", 20, true});
  EXPECT_EQ(bold.family(), "Noto Sans CJK SC");
  EXPECT_TRUE(bold.bold());
  EXPECT_EQ(bold.pixelSize(), 20);
  EXPECT_EQ(setup.MakeFont({"Loma", 14}).family(), "Loma");  // other names as written
}

TEST(FontSetupSlotsTest, StoppedInstallationLeavesSlotsEmptyAndFallsBack) {
  kit::FontSetup setup;
  // With false as the first argument the slots stay empty even if the named file exists on the
  // machine.
  setup.Apply(false, {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "", {}},
              std::nullopt);
  EXPECT_TRUE(setup.SlotFamily(kit::FontSlot::kSystemRegular).isEmpty());
  EXPECT_FALSE(setup.antialias());
  EXPECT_EQ(setup.MakeFont({"system", 12}).family(), kit::FontSetup::kFallbackFamily);
  // A second Apply on the same object, now with true: files that cannot be read lead to the same
  // fallback family.
  setup.Apply(true, {"/nonexistent.ttf", "/nonexistent.ttf", {}}, std::nullopt);
  EXPECT_EQ(setup.MakeFont({"system", 12, true}).family(), kit::FontSetup::kFallbackFamily);
}

}  // namespace
