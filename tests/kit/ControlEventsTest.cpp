/*
 * Drives kit controls with simulated mouse and key input and checks which events they raise, in
 * which order and with what state left behind. Most tests use a fixture that builds a fresh window
 * from one skin text, find controls by name and attach handlers that write to a local list or
 * counter. The kit_test helpers then click, move or type, and the record is compared as a whole,
 * so an event too many fails as well as a missing one. The list checks build their own list, once
 * in code and once from a second skin.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "kit/Box.h"
#include "kit/KitTestSupport.h"
#include "kit/ListBox.h"
#include "kit/Option.h"
#include "kit/Progress.h"
#include "kit/RichEdit.h"
#include "kit/TabBox.h"

namespace {

// The tests rely on these values: three children in bar, o1 selected at the start, two pages in
// tabs, digits only and at most 5 characters in edit, and a progress value of 25.
const char* kSkin = R"(<Window size="300,200" shadowattached="false">
  <VBox name="root">
    <HBox name="bar" height="40">
      <Button name="btn_a" width="50"/>
      <Button name="btn_b" width="50"/>
      <Label name="label" width="50" text="plain"/>
    </HBox>
    <HBox name="options" height="30">
      <Option name="o1" group="g" width="40" selected="true"/>
      <Option name="o2" group="g" width="40"/>
      <CheckBox name="check" width="40"/>
    </HBox>
    <TabBox name="tabs" height="30"><Button name="page0"/><Button name="page1"/></TabBox>
    <RichEdit name="edit" height="30" numberonly="true" maxchar="5"/>
    <Progress name="progress" height="10" value="25"/>
    <Button name="closebtn" height="20"/>
  </VBox>
</Window>)";

class ControlEventsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests use window without
  // checking it.
  void SetUp() override {
    window = kit_test::MakeWindow(kSkin);
    ASSERT_TRUE(window);
  }
  // Declared before window, so it is set up first and still exists while the window is destroyed.
  kit_test::SkinScope skin;
  std::unique_ptr<kit_test::TestWindow> window;
};

TEST_F(ControlEventsTest, FindByNameInWindowAndContainer) {
  auto* bar = dynamic_cast<kit::Box*>(window->FindControl("bar"));
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->FindByName("btn_b"), window->FindControl("btn_b"));
  EXPECT_EQ(bar->FindByName("o1"), nullptr);  // not below this container
  EXPECT_EQ(window->FindControl("missing"), nullptr);
  EXPECT_EQ(bar->Count(), 3);
  EXPECT_EQ(bar->ItemAt(1)->name(), "btn_b");
  // The valid indexes are 0 to 2; one past the end gives null.
  EXPECT_EQ(bar->ItemAt(3), nullptr);
}

TEST_F(ControlEventsTest, ClickBubblesUntilAHandlerStops) {
  std::vector<std::string> seen;
  window->FindControl("btn_a")->AttachEvent(kit::EventType::kClick, [&](const kit::Event& e) {
    seen.push_back("own:" + e.sender->name());
    return true;
  });
  // A handler's return value decides whether the event travels on: true passes it outward, false
  // ends it here.
  window->FindControl("bar")->AttachBubbledEvent(kit::EventType::kClick, [&](const kit::Event& e) {
    seen.push_back("bar:" + e.sender->name());
    return e.sender->name() != "btn_b";  // btn_b stops here
  });
  window->AttachBubbledEvent(kit::EventType::kClick, [&](const kit::Event& e) {
    seen.push_back("window:" + e.sender->name());
    return true;
  });
  ASSERT_TRUE(kit_test::ClickControl(*window, "btn_a"));
  ASSERT_TRUE(kit_test::ClickControl(*window, "btn_b"));
  ASSERT_TRUE(kit_test::ClickControl(*window, "label"));  // a label is not clickable
  // btn_a passes its own handler, then the bar, then the window. btn_b has no handler of its own
  // and ends at the bar, so there is no "window:btn_b". The label adds nothing.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"own:btn_a", "bar:btn_a", "window:btn_a", "bar:btn_b"}));
}

TEST_F(ControlEventsTest, ReleaseOutsideIsNoClickAndDisabledIgnoresClicks) {
  int clicks = 0;
  auto* button = window->FindControl("btn_a");
  button->AttachEvent(kit::EventType::kClick, [&](const kit::Event&) { return ++clicks, true; });
  const QPoint inside = button->rect().center();
  // Press and release are sent by hand because they must hit different places: the press lands
  // inside btn_a, the release at (250,180), well below the 40 high bar.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(inside), window->mapToGlobal(QPointF(inside)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &press);
  const QPoint outside(250, 180);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(outside),
                      window->mapToGlobal(QPointF(outside)), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &release);
  EXPECT_EQ(clicks, 0);
  button->SetEnabled(false);
  kit_test::ClickControl(*window, "btn_a");
  EXPECT_EQ(clicks, 0);
  button->SetEnabled(true);
  kit_test::ClickControl(*window, "btn_a");
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlEventsTest, MouseEnterLeaveAndButtonDown) {
  std::vector<std::string> seen;
  // The handlers outlive the loop pass, so they capture name by value and only the list by
  // reference.
  for (const char* name : {"btn_a", "btn_b"}) {
    auto* c = window->FindControl(name);
    c->AttachEvent(kit::EventType::kMouseEnter, [&seen, name](const kit::Event&) {
      seen.push_back(std::string("enter ") + name);
      return true;
    });
    c->AttachEvent(kit::EventType::kMouseLeave, [&seen, name](const kit::Event&) {
      seen.push_back(std::string("leave ") + name);
      return true;
    });
    c->AttachEvent(kit::EventType::kButtonDown, [&seen, name](const kit::Event&) {
      seen.push_back(std::string("down ") + name);
      return true;
    });
  }
  kit_test::MoveTo(*window, window->FindControl("btn_a")->rect().center());
  EXPECT_TRUE(window->FindControl("btn_a")->hot());
  kit_test::ClickControl(*window, "btn_b");
  // The old control is left before the new one is entered, and the press follows. There is no
  // "leave btn_b" because the pointer stays on it.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"enter btn_a", "leave btn_a", "enter btn_b", "down btn_b"}));
}

TEST_F(ControlEventsTest, OptionGroupIsExclusiveAndCheckBoxToggles) {
  auto* o1 = dynamic_cast<kit::Option*>(window->FindControl("o1"));
  auto* o2 = dynamic_cast<kit::Option*>(window->FindControl("o2"));
  auto* check = dynamic_cast<kit::Option*>(window->FindControl("check"));
  std::vector<std::string> selected;
  window->AttachBubbledEvent(kit::EventType::kSelect, [&](const kit::Event& e) {
    selected.push_back(e.sender->name());
    return true;
  });
  kit_test::ClickControl(*window, "o2");
  EXPECT_FALSE(o1->selected());
  EXPECT_TRUE(o2->selected());
  kit_test::ClickControl(*window, "o2");  // a selected option of a group stays selected
  EXPECT_TRUE(o2->selected());
  kit_test::ClickControl(*window, "check");
  EXPECT_TRUE(check->selected());
  kit_test::ClickControl(*window, "check");
  EXPECT_FALSE(check->selected());
  // Four clicks give two events: the second click on o2 changes nothing, and clearing the check
  // box raises no kSelect. Nor does o1 report losing its selection.
  EXPECT_EQ(selected, (std::vector<std::string>{"o2", "check"}));
}

TEST_F(ControlEventsTest, TabBoxShowsOnePageAndListsSelectAndScroll) {
  auto* tabs = dynamic_cast<kit::TabBox*>(window->FindControl("tabs"));
  EXPECT_TRUE(tabs->SelectItem(1));
  // The box has pages 0 and 1, so index 2 is refused.
  EXPECT_FALSE(tabs->SelectItem(2));
  window->LayoutNow();
  // The page not shown gets an empty rectangle, while the selected one fills the whole box.
  EXPECT_TRUE(window->FindControl("page0")->rect().isEmpty());
  EXPECT_EQ(window->FindControl("page1")->rect(), tabs->rect());

  kit::ListBox list;
  list.SetVertical(true);
  for (int i = 0; i < 5; ++i) {
    auto item = std::make_unique<kit::ListContainerElement>();
    item->SetFixedHeight(30);
    list.Add(std::move(item));
  }
  list.SetRect(QRect(0, 0, 100, 60));
  // Five items of 30 are 150 high and the view is 60, which leaves 150 - 60 = 90 to scroll. A
  // position of 200 is cut to that 90.
  EXPECT_EQ(list.scrollRange(), 90);
  list.SetScrollPos(200, false);
  EXPECT_EQ(list.scrollPos(), 90);
  // Setting the same rectangle again lays the items out at the new scroll position. Item 3 starts
  // at 3 * 30 = 90, less the scrolled 90, so its top is at 0.
  list.SetRect(list.rect());
  EXPECT_EQ(list.ItemAt(3)->rect(), QRect(0, 0, 100, 30));
  int selectedIndex = -1;
  list.AttachEvent(kit::EventType::kItemSelected, [&](const kit::Event& e) {
    selectedIndex = e.index;
    return true;
  });
  list.ItemAt(4)->Activate();
  EXPECT_EQ(selectedIndex, 4);
  EXPECT_TRUE(dynamic_cast<kit::ListContainerElement*>(list.ItemAt(4))->selected());
  list.RemoveAll();
  EXPECT_EQ(list.Count(), 0);
}

// The label takes no click itself, so the click goes to the list element around it. That element
// is selected with its index in the list and is the one shown as hot.
TEST(ListClickTest, AClickOnALabelSelectsItsListItem) {
  kit_test::SkinScope skin;
  auto window = kit_test::MakeWindow(R"(<Window size="100,100" shadowattached="false">
    <VListBox name="list">
      <ListContainerElement height="30"><Label name="l0" text="zero"/></ListContainerElement>
      <ListContainerElement height="30"><Label name="l1" text="one"/></ListContainerElement>
    </VListBox></Window>)");
  ASSERT_TRUE(window);
  int selected = -1;
  window->FindControl("list")->AttachEvent(kit::EventType::kItemSelected, [&](const kit::Event& e) {
    selected = e.index;
    return true;
  });
  ASSERT_TRUE(kit_test::ClickControl(*window, "l1"));
  EXPECT_EQ(selected, 1);
  EXPECT_TRUE(window->FindControl("l1")->parent()->hot());
}

TEST_F(ControlEventsTest, NumericEditEvents) {
  std::vector<std::string> seen;
  auto* edit = window->FindControl("edit");
  for (auto type :
       {kit::EventType::kTextChanged, kit::EventType::kReturn, kit::EventType::kKillFocus}) {
    // Text() is read while the event runs, so each entry shows the content right after that
    // change.
    edit->AttachEvent(type, [&seen, edit, type](const kit::Event&) {
      seen.push_back(type == kit::EventType::kTextChanged ? "changed:" + edit->Text()
                     : type == kit::EventType::kReturn    ? "return"
                                                          : "killfocus");
      return true;
    });
  }
  ASSERT_TRUE(kit_test::ClickControl(*window, "edit"));
  // Nine keys give five change events: the letter is dropped, and 6, 7 and 8 come after the limit
  // is reached.
  kit_test::Type(*window, "1a2345678");
  EXPECT_EQ(edit->Text(), "12345");  // digits only, at most 5
  kit_test::PressKey(*window, Qt::Key_Backspace);
  kit_test::PressKey(*window, Qt::Key_Return);
  kit_test::ClickControl(*window, "btn_a");  // the focus leaves the edit
  EXPECT_EQ(seen,
            (std::vector<std::string>{"changed:1", "changed:12", "changed:123", "changed:1234",
                                      "changed:12345", "changed:1234", "return", "killfocus"}));
}

TEST_F(ControlEventsTest, ProgressFillAndBaseCloseButton) {
  auto* progress = dynamic_cast<kit::Progress*>(window->FindControl("progress"));
  // A value of 25 fills a quarter of the width.
  EXPECT_EQ(progress->FillRect().width(), progress->rect().width() / 4);
  // A value above the maximum fills the bar completely and no further.
  progress->SetValue(150);
  EXPECT_EQ(progress->FillRect(), progress->rect());
  // No handler is attached here; the click on the button named closebtn is enough to make the
  // window close, with one request.
  ASSERT_TRUE(kit_test::ClickControl(*window, "closebtn"));
  EXPECT_EQ(window->closeRequests, 1);
  EXPECT_TRUE(window->closed());
}

}  // namespace
