/*
 * Builds small windows from inline skins, sends them key presses and compares what has the focus
 * or the selection with what Qt's accessibility interfaces report. The first group of tests shares
 * one skin and fixture and covers the tab order, activation by key and the accessible tree: names,
 * roles, states, actions, and removal. A separate skin and string table check how names, tooltips
 * and descriptions derive from each other. The last tests move through a radio group with the
 * arrow keys, with parameters for start, key and reading direction. Changes to visibility are
 * followed by a layout before the tree is walked, because the walk compares rectangles.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kit/Accessibility.h"
#include "kit/KitTestSupport.h"
#include "kit/Option.h"
#include "kit/Skin.h"
#include "kit/TabBox.h"

namespace {

// Holds one control for each rule tested. The tab stops are first, icon, radio, check, page0_btn
// and edit; the label and the progress bar take no focus. The icon button and the progress bar
// have no text, so their accessible names come from the tooltip.
const char* kSkin = R"(<Window size="300,200" shadowattached="false">
  <VBox>
    <Label name="title" text="Settings"/>
    <HBox height="30">
      <Button name="first" text="OK"/>
      <Button name="disabled" text="Off" enabled="false"/>
      <Button name="hidden" text="Hidden" visible="false"/>
      <Button name="icon" tooltip="Close window"/>
    </HBox>
    <Option name="radio" text="Tray" group="g"/>
    <CheckBox name="check" text="Autostart"/>
    <TabBox name="tabs"><Button name="page0_btn" text="P0"/><Button name="page1_btn" text="P1"/></TabBox>
    <RichEdit name="edit" text="100"/>
    <Progress name="progress" value="30" tooltip="Download"/>
  </VBox>
</Window>)";

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = kit_test::MakeWindow(kSkin);
    ASSERT_TRUE(window);
    window->ShowWindow();
  }
  // An empty string when nothing has the focus, so a lost focus shows up as a failed comparison
  // and not as a null dereference.
  std::string Focused() const {
    return window->focusedControl() ? window->focusedControl()->name() : "";
  }
  kit_test::SkinScope skin;
  std::unique_ptr<kit_test::TestWindow> window;
};

TEST_F(KeyboardTest, TabOrderSkipsDisabledHiddenAndOtherPages) {
  std::vector<std::string> order;
  // Six stops and one press more, which has to wrap from the edit field back to the first button.
  for (int i = 0; i < 7; ++i) {
    kit_test::PressKey(*window, Qt::Key_Tab);
    order.push_back(Focused());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"first", "icon", "radio", "check", "page0_btn", "edit",
                                             "first"}));
  // Backwards from the first stop wraps to the last.
  kit_test::PressKey(*window, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), "edit");
  // Switching the page swaps the stop before the edit field: going back from it now reaches the
  // button of page 1 in place of that of page 0.
  dynamic_cast<kit::TabBox*>(window->FindControl("tabs"))->SelectItem(1);
  kit_test::PressKey(*window, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), "page1_btn");
}

TEST_F(KeyboardTest, SpaceAndReturnActivateTheFocusedControl) {
  int clicks = 0;
  // The comma expression counts the click and then returns true as the handler's result.
  window->FindControl("first")->AttachEvent(kit::EventType::kClick,
                                            [&](const kit::Event&) { return ++clicks, true; });
  kit_test::PressKey(*window, Qt::Key_Tab);
  kit_test::PressKey(*window, Qt::Key_Space, Qt::NoModifier, " ");
  kit_test::PressKey(*window, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(window->keys.empty());  // the control took Return, not the window
  // Focus is set directly here, as the tab order has its own test. The check box starts
  // unselected, so one Space selects it.
  window->SetFocusControl(window->FindControl("check"), true);
  kit_test::PressKey(*window, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_TRUE(dynamic_cast<kit::Option*>(window->FindControl("check"))->selected());
}

// No Tab was pressed, so no control has the focus and the window gets both keys. It records them
// as the character codes 13 and 27, not as Qt's key values.
TEST_F(KeyboardTest, ReturnAndEscapeGoToTheWindowWithoutFocus) {
  kit_test::PressKey(*window, Qt::Key_Return, Qt::NoModifier, "\r");
  kit_test::PressKey(*window, Qt::Key_Escape);
  EXPECT_EQ(window->keys, (std::vector<int>{13, 27}));
}

// Depth first: a child is compared before its own descendants, and the first exact match wins. The
// root itself is not compared. Null when nothing matches, so callers that are unsure assert on the
// result.
QAccessibleInterface* FindByName(QAccessibleInterface* root, const QString& name) {
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    if (!child) continue;
    if (child->text(QAccessible::Name) == name) return child;
    if (QAccessibleInterface* found = FindByName(child, name)) return found;
  }
  return nullptr;
}

TEST_F(KeyboardTest, AccessibleNamesRolesAndPress) {
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
  ASSERT_TRUE(root);
  // The names come from different sources: the text for most, the tooltip for "Close window" and
  // "Download", and the content of the edit field for "100".
  const struct {
    const char* name;
    QAccessible::Role role;
  } cases[] = {
      {"OK", QAccessible::Button},
      {"Close window", QAccessible::Button},
      {"Tray", QAccessible::RadioButton},
      {"Autostart", QAccessible::CheckBox},
      {"Download", QAccessible::ProgressBar},
      {"Settings", QAccessible::StaticText},
      {"100", QAccessible::EditableText},
  };
  for (const auto& c : cases) {
    QAccessibleInterface* item = FindByName(root, c.name);
    ASSERT_TRUE(item) << c.name;
    EXPECT_EQ(item->role(), c.role) << c.name;
    EXPECT_EQ(item->parent()->indexOfChild(item) >= 0, true) << c.name;
  }
  // The row of buttons has no name to search by, so it is reached by its place after the title
  // label.
  EXPECT_EQ(root->child(1)->role(), QAccessible::Grouping);
  // A disabled control stays in the tree and is marked as such, whereas a hidden one is left out.
  EXPECT_TRUE(FindByName(root, "Off")->state().disabled);
  EXPECT_EQ(FindByName(root, "Download")->text(QAccessible::Value), "30");

  // A press through the accessibility interface has to raise the same click event as a key or
  // mouse would, without the control having the focus.
  int clicks = 0;
  window->FindControl("first")->AttachEvent(kit::EventType::kClick,
                                            [&](const kit::Event&) { return ++clicks, true; });
  auto* action = FindByName(root, "OK")->actionInterface();
  ASSERT_TRUE(action);
  action->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(clicks, 1);
  FindByName(root, "Autostart")
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(FindByName(root, "Autostart")->state().checked);
  // A disabled button offers no action at all, so assistive tools are not shown a press that would
  // do nothing.
  EXPECT_TRUE(FindByName(root, "Off")->actionInterface()->actionNames().isEmpty());
}

TEST_F(KeyboardTest, RemovedControlsDropTheirInterfaces) {
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
  QAccessibleInterface* ok = FindByName(root, "OK");
  ASSERT_TRUE(ok);
  // The id is taken while the control lives. After the removal the pointer may dangle, so the test
  // asks Qt by id and does not touch the pointer again.
  const QAccessible::Id id = QAccessible::uniqueId(ok);
  // Removes the whole row of buttons, the first one included.
  dynamic_cast<kit::Box*>(window->FindControl("first")->parent())->RemoveAll();
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
  EXPECT_EQ(FindByName(root, "OK"), nullptr);
}

// Every node's children, indexes, parents and hit tests agree; collects the names seen.
void CheckTree(QAccessibleInterface* node, std::vector<std::string>& names) {
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    // An assertion in a helper returns from this call only; the callers further up carry on with
    // their remaining children.
    ASSERT_TRUE(child) << i;
    EXPECT_EQ(node->indexOfChild(child), i);
    EXPECT_EQ(child->parent(), node);
    const QRect r = child->rect();
    // Empty rectangles are skipped, since their centre cannot identify them. Otherwise the hit
    // test at the centre has to return this child or, in case of overlap, a sibling with a lower
    // index.
    if (!r.isEmpty() && node->childAt(r.center().x(), r.center().y()) != child) {
      // Siblings may overlap (a plain Box stacks them): an earlier one may take the point.
      QAccessibleInterface* hit = node->childAt(r.center().x(), r.center().y());
      ASSERT_TRUE(hit);
      EXPECT_LT(node->indexOfChild(hit), i);
    }
    names.push_back(child->text(QAccessible::Name).toStdString());
    CheckTree(child, names);
  }
  // One past the last index has to give null and not a stale or wrong child.
  EXPECT_EQ(node->child(node->childCount()), nullptr);
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(KeyboardTest, OnlyShownControlsAndTheShownPageAreExposed) {
  window->LayoutNow();
  // Fetched once and used again after the changes below: the tree has to follow the window and not
  // be a snapshot.
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
  std::vector<std::string> names;
  CheckTree(root, names);
  EXPECT_TRUE(Has(names, "P0"));
  EXPECT_FALSE(Has(names, "P1"));
  EXPECT_FALSE(Has(names, "Hidden"));
  EXPECT_TRUE(Has(names, "Close window"));

  // Turns each condition round: the other page is shown, the icon button is hidden and the hidden
  // button appears.
  dynamic_cast<kit::TabBox*>(window->FindControl("tabs"))->SelectItem(1);
  window->FindControl("icon")->SetVisible(false);
  window->FindControl("hidden")->SetVisible(true);
  window->LayoutNow();
  // CheckTree appends, so names from the first walk would otherwise make the checks for absence
  // fail.
  names.clear();
  CheckTree(root, names);
  EXPECT_FALSE(Has(names, "P0"));
  EXPECT_TRUE(Has(names, "P1"));
  EXPECT_TRUE(Has(names, "Hidden"));
  EXPECT_FALSE(Has(names, "Close window"));
}

TEST(AccessibleNameTest, NameAndTooltipFromTheirKeys) {
  // The second argument is the string table, one key and its text per line, that the id attributes
  // below look up.
  kit_test::SkinScope skin({}, "CLOSE = Close\nTIP = Closes the launcher\nLABEL = Install\n");
  auto window = kit_test::MakeWindow(R"(<Window size="300,200"><HBox>
    <Button name="named" accessiblenameid="CLOSE"/>
    <Button name="named_tip" accessiblenameid="CLOSE" tooltipid="TIP"/>
    <Button name="tip" tooltipid="TIP"/>
    <Button name="text" textid="LABEL"/>
    <Button name="plain" accessiblename="Plain name" tooltip="Plain tip"/>
    <Button name="none"/>
  </HBox></Window>)");
  ASSERT_TRUE(window);
  // A button with no text or accessible name takes its name from the tooltip, and one with no
  // tooltip shows its accessible name as tooltip. Text is not repeated as a tooltip. The
  // description carries the tooltip only where it differs from the name: "named_tip" has both,
  // while "tip" would say the same thing twice and leaves it empty.
  const struct {
    const char* control;
    const char* name;
    const char* tooltip;
    const char* description;
  } cases[] = {
      {"named", "Close", "Close", ""},
      {"named_tip", "Close", "Closes the launcher", "Closes the launcher"},
      {"tip", "Closes the launcher", "Closes the launcher", ""},
      {"text", "Install", "", ""},
      {"plain", "Plain name", "Plain tip", "Plain tip"},
      {"none", "", "", ""},
  };
  for (const auto& c : cases) {
    kit::Control* control = window->FindControl(c.control);
    ASSERT_TRUE(control) << c.control;
    EXPECT_EQ(control->AccessibleName(), c.name) << c.control;
    EXPECT_EQ(control->ToolTip(), c.tooltip) << c.control;
    QAccessibleInterface* item = kit::AccessibleFor(window.get(), control);
    EXPECT_EQ(item->text(QAccessible::Name).toStdString(), c.name) << c.control;
    EXPECT_EQ(item->text(QAccessible::Description).toStdString(), c.description) << c.control;
  }
  // Set from code, as a state change does.
  kit::Control* named = window->FindControl("named");
  // The button has no tooltip of its own, so the tooltip has to change together with the name.
  named->SetAccessibleNameId("LABEL");
  EXPECT_EQ(named->AccessibleName(), "Install");
  EXPECT_EQ(named->ToolTip(), "Install");
}

// Group g spans several containers, and of its six options the arrows can reach three, in the
// order a, d, e: b is disabled, c is hidden and f lies on the page not shown. Option x is alone in
// its group and k belongs to none.
const char* kGroupSkin = R"(<Window size="300,300" shadowattached="false"><VBox>
    <Option name="a" text="A" group="g" selected="true"/>
    <Option name="b" text="B" group="g" enabled="false"/>
    <Option name="c" text="C" group="g" visible="false"/>
    <Option name="d" text="D" group="g"/>
    <TabBox><VBox><Option name="e" text="E" group="g"/></VBox><Option name="f" text="F" group="g"/></TabBox>
    <Option name="x" text="X" group="other" selected="true"/>
    <CheckBox name="k" text="K"/>
  </VBox></Window>)";

struct ArrowCase {
  // Also becomes the test's name, so it has to be unique and free of spaces and punctuation.
  const char* label;
  const char* language;
  bool mirrored;  // the options drawn right to left, as a window does for Arabic
  const char* from;
  int key;
  const char* selected;  // the option selected and focused after the key
};

class RadioArrowTest : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(RadioArrowTest, ArrowsMoveSelectionAndFocusWithinTheGroup) {
  const ArrowCase& c = GetParam();
  kit_test::SkinScope skin;
  // Direction has two independent sources, the language given here and the mirrored flag set on
  // the options below; the cases turn on one at a time.
  kit::Skin::Current().Start(&skin.reader, c.language);
  auto window = kit_test::MakeWindow(kGroupSkin);
  ASSERT_TRUE(window);
  window->ShowWindow();
  int clicks = 0;
  // The options that may start or receive a move, plus f, which must not be reached. A click on
  // any of these is counted.
  for (const char* name : {"a", "d", "e", "f", "x"}) {
    auto* option = dynamic_cast<kit::Option*>(window->FindControl(name));
    option->SetMirrored(c.mirrored);
    option->AttachEvent(kit::EventType::kClick, [&](const kit::Event&) { return ++clicks, true; });
  }
  auto* from = dynamic_cast<kit::Option*>(window->FindControl(c.from));
  // The handlers are attached already, so this starting selection must raise no click, or the
  // count at the end would be one too high.
  from->Selected(true, false);
  window->SetFocusControl(from, true);
  kit_test::PressKey(*window, c.key);
  ASSERT_TRUE(window->focusedControl());
  EXPECT_EQ(window->focusedControl()->name(), c.selected);
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
    // When x is the start, group g keeps its own selection, so the comparison with the expected
    // option does not apply.
    if (std::string(c.from) == "x") break;
    EXPECT_EQ(dynamic_cast<kit::Option*>(window->FindControl(name))->selected(),
              std::string(name) == c.selected)
        << name;
  }
  // A move raises one click: from a, Down selects d and counts 1. Alone in its group, x stays
  // selected and counts 0.
  EXPECT_EQ(clicks, std::string(c.from) == c.selected ? 0 : 1);
  // The other group and the check box stay as they were.
  EXPECT_TRUE(dynamic_cast<kit::Option*>(window->FindControl("x"))->selected());
  EXPECT_FALSE(dynamic_cast<kit::Option*>(window->FindControl("k"))->selected());
  // The option takes the arrow key even when there is nowhere to move, so the window does not see
  // it.
  EXPECT_TRUE(window->keys.empty());
}

// Down and Up step through a, d, e in both directions of reading. Right means next and Left
// previous, unless the language is Arabic or the option is mirrored, which swaps them: Left from a
// gives d.
INSTANTIATE_TEST_SUITE_P(Keys, RadioArrowTest,
                         ::testing::Values(
                             // Disabled, hidden and hidden-page options are skipped; the ends wrap.
                             ArrowCase{"DownSkipsUnreachable", "en", false, "a", Qt::Key_Down, "d"},
                             ArrowCase{"RightIsNext", "en", false, "a", Qt::Key_Right, "d"},
                             ArrowCase{"DownToTheShownPage", "en", false, "d", Qt::Key_Down, "e"},
                             ArrowCase{"DownWraps", "en", false, "e", Qt::Key_Down, "a"},
                             ArrowCase{"UpWraps", "en", false, "a", Qt::Key_Up, "e"},
                             ArrowCase{"LeftIsPrevious", "en", false, "d", Qt::Key_Left, "a"},
                             ArrowCase{"ArabicLeftIsNext", "ar", false, "a", Qt::Key_Left, "d"},
                             ArrowCase{"ArabicRightIsPrevious", "ar", false, "d", Qt::Key_Right,
                                       "a"},
                             ArrowCase{"ArabicUpStaysPrevious", "ar", false, "d", Qt::Key_Up, "a"},
                             ArrowCase{"MirroredLeftIsNext", "en", true, "a", Qt::Key_Left, "d"},
                             ArrowCase{"AloneInItsGroup", "en", false, "x", Qt::Key_Down, "x"}),
                         [](const auto& test) { return std::string(test.param.label); });

// A plain test beside the parameterised ones, so it runs once and takes no case.
TEST(RadioArrowTest, SpaceSelectsAndArrowsLeaveACheckBox) {
  kit_test::SkinScope skin;
  auto window = kit_test::MakeWindow(kGroupSkin);
  ASSERT_TRUE(window);
  window->ShowWindow();
  window->SetFocusControl(window->FindControl("d"), true);
  // Selecting d by Space has to clear a, which the skin selects at the start, as both are in one
  // group.
  kit_test::PressKey(*window, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_TRUE(dynamic_cast<kit::Option*>(window->FindControl("d"))->selected());
  EXPECT_FALSE(dynamic_cast<kit::Option*>(window->FindControl("a"))->selected());
  window->SetFocusControl(window->FindControl("k"), true);
  // Arrows belong to radio groups: on a check box they change neither the focus nor the selection.
  kit_test::PressKey(*window, Qt::Key_Down);
  EXPECT_EQ(window->focusedControl()->name(), "k");
  EXPECT_FALSE(dynamic_cast<kit::Option*>(window->FindControl("k"))->selected());
}

}  // namespace
