// The poster carousel and the news tabs, which the shipped skin leaves out: a small main
// window skin of their own carries their lists, and the core's posters and news fill them.
#include <gtest/gtest.h>

#include "core/Messages.h"
#include "kit/KitTestSupport.h"
#include "kit/ListBox.h"
#include "kit/Skin.h"
#include "kit/TabBox.h"
#include "ui/UiTestSupport.h"

namespace {

core::LauncherCore& Core() { return core::LauncherCore::Instance(); }

// Only what the two panels need, with the component files they are filled from.
const std::map<std::string, std::string> kContentSkin = {
    {"main/skin.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="900,400">
  <VBox>
    <HBox height="200">
      <Button name="btn_scroll_left" width="20" height="20"/>
      <ListBox name="scroll_pages" width="400" layout="horizontal" hscrollunit="380"/>
      <Button name="btn_scroll_right" width="20" height="20"/>
    </HBox>
    <ListBox name="dot_list" height="20" layout="horizontal"/>
    <ListBox name="tab_labels" height="30" layout="horizontal"/>
    <TabBox name="tab_pages"/>
  </VBox>
</Window>)"},
    {"main/scroll_page.xml",
     R"(<Window><ListContainerElement width="400"><Control name="bk_image"/></ListContainerElement></Window>)"},
    {"main/scroll_dot.xml",
     R"(<Window><ListContainerElement width="20"><Control name="btn_dot" width="20" height="20"/></ListContainerElement></Window>)"},
    {"main/tab_label.xml",
     R"(<Window><ListContainerElement width="88"><VBox><Label name="tab_name" height="24"/><Control name="tab_line" height="3"/></VBox></ListContainerElement></Window>)"},
    {"main/tab_page.xml", R"(<Window><ListContainerElement/></Window>)"},
    {"main/news_item.xml",
     R"(<Window><ListContainerElement height="30"><HBox><Label name="news_content" width="auto"/><Label name="news_date" width="48"/></HBox></ListContainerElement></Window>)"},
};

class ContentPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_ = std::make_unique<ui_test::LauncherScope>();
    reader_.files["resources/themes/default/global.xml"] = kit_test::kTestGlobalXml;
    for (const auto& [path, text] : kContentSkin) reader_.files[kit::Skin::ThemePath(path)] = text;
    kit::Skin::Current().Start(&reader_, "en");
    Core().User().posters = {{"a.png", "Poster_A"}, {"b.png", "Poster_B"}, {"c.png", "Poster_C"}};
    core::NewsGroup events{"Events", {}};
    for (int i = 1; i <= 6; ++i)
      events.items.push_back({"News " + std::to_string(i), "12/0" + std::to_string(i), "", "News"});
    Core().User().newsGroups = {events, {"Notices", {{"Maintenance", "12/14", "", "Notice"}}}};
    main_ = &scope_->OpenMain();
  }
  void TearDown() override { scope_.reset(); }
  kit::ListBox* List(const char* name) {
    return dynamic_cast<kit::ListBox*>(main_->FindControl(name));
  }

  kit_test::MemoryReader reader_;
  std::unique_ptr<ui_test::LauncherScope> scope_;
  ui::MainForm* main_ = nullptr;
};

TEST_F(ContentPanelsTest, CarouselTurnsAndPausesAfterThePlayersChoice) {
  ui::PosterCarousel& carousel = main_->carousel();
  ASSERT_TRUE(carousel.active());
  ASSERT_EQ(List("dot_list")->Count(), 3);
  ASSERT_EQ(List("scroll_pages")->Count(), 3);
  EXPECT_EQ(carousel.posterIndex(), 0);
  EXPECT_FALSE(main_->FindControl("btn_scroll_left")->IsEnabled());
  EXPECT_TRUE(main_->FindControl("btn_scroll_right")->IsEnabled());
  // The current dot shows filled: its button is the disabled one.
  EXPECT_FALSE(List("dot_list")->ItemAt(0)->FindByName("btn_dot")->IsEnabled());
  EXPECT_TRUE(List("dot_list")->ItemAt(1)->FindByName("btn_dot")->IsEnabled());

  carousel.TimerStep();
  EXPECT_EQ(carousel.posterIndex(), 1);
  main_->LayoutNow();
  ASSERT_TRUE(kit_test::ClickControl(*main_, "btn_scroll_right"));
  EXPECT_EQ(carousel.posterIndex(), 2);
  EXPECT_FALSE(main_->FindControl("btn_scroll_right")->IsEnabled());
  // Four quiet steps after the choice, the fifth turns (and wraps).
  for (int step = 0; step < 4; ++step) {
    carousel.TimerStep();
    EXPECT_EQ(carousel.posterIndex(), 2) << step;
  }
  carousel.TimerStep();
  EXPECT_EQ(carousel.posterIndex(), 0);
}

// The pages move by the skin's scroll unit, and only with the dots, arrows and timer: the
// mouse wheel would leave them between two pages, out of step with the dots.
TEST_F(ContentPanelsTest, CarouselStepsByItsScrollUnitAndIgnoresTheWheel) {
  main_->LayoutNow();
  main_->carousel().SelectPoster(2, false);
  kit::ListBox* pages = List("scroll_pages");
  EXPECT_EQ(pages->scrollPos(), 760);
  pages->Wheel(240);
  EXPECT_EQ(pages->scrollPos(), 760);
  EXPECT_EQ(main_->carousel().posterIndex(), 2);
}

TEST_F(ContentPanelsTest, NewsTabsKeepTheLastFourItemsAndSelect) {
  ASSERT_TRUE(main_->news().active());
  auto* labels = List("tab_labels");
  auto* pages = dynamic_cast<kit::TabBox*>(main_->FindControl("tab_pages"));
  ASSERT_EQ(labels->Count(), 2);
  ASSERT_EQ(pages->Count(), 2);
  auto* events = dynamic_cast<kit::Box*>(pages->ItemAt(0));
  ASSERT_EQ(events->Count(), 4);
  EXPECT_EQ(events->ItemAt(0)->FindByName("news_content")->Text(), "News 3");
  EXPECT_EQ(events->ItemAt(3)->FindByName("news_date")->Text(), "12/06");
  EXPECT_TRUE(labels->ItemAt(0)->FindByName("tab_line")->visible());
  EXPECT_FALSE(labels->ItemAt(1)->FindByName("tab_line")->visible());

  main_->news().SelectNewsTab(1);
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_FALSE(labels->ItemAt(0)->FindByName("tab_line")->visible());
  EXPECT_TRUE(labels->ItemAt(1)->FindByName("tab_line")->visible());
  EXPECT_FALSE(labels->ItemAt(1)->FindByName("tab_name")->IsEnabled());

  // New content rebuilds both panels.
  Core().User().posters.pop_back();
  Core().User().newsGroups.pop_back();
  main_->HandleMessage(core::WM_CONTENT_READY, 0, 0);
  EXPECT_EQ(List("dot_list")->Count(), 2);
  EXPECT_EQ(labels->Count(), 1);
}

TEST(ShippedSkinTest, HasNeitherCarouselNorNews) {
  ui_test::LauncherScope scope;
  ui::MainForm& main = scope.OpenMain();
  EXPECT_FALSE(main.carousel().active());
  EXPECT_FALSE(main.news().active());
  main.HandleMessage(core::WM_CONTENT_READY, 0, 0);  // nothing to rebuild, nothing fails
}

}  // namespace
