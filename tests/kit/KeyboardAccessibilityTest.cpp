#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>

#include "kit/KitTestSupport.h"
#include "kit/Option.h"
#include "kit/TabBox.h"

namespace {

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
  std::string Focused() const {
    return window->focusedControl() ? window->focusedControl()->name() : "";
  }
  kit_test::SkinScope skin;
  std::unique_ptr<kit_test::TestWindow> window;
};

TEST_F(KeyboardTest, TabOrderSkipsDisabledHiddenAndOtherPages) {
  std::vector<std::string> order;
  for (int i = 0; i < 7; ++i) {
    kit_test::PressKey(*window, Qt::Key_Tab);
    order.push_back(Focused());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"first", "icon", "radio", "check", "page0_btn", "edit",
                                             "first"}));
  kit_test::PressKey(*window, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), "edit");
  dynamic_cast<kit::TabBox*>(window->FindControl("tabs"))->SelectItem(1);
  kit_test::PressKey(*window, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), "page1_btn");
}

TEST_F(KeyboardTest, SpaceAndReturnActivateTheFocusedControl) {
  int clicks = 0;
  window->FindControl("first")->AttachEvent(kit::EventType::kClick,
                                            [&](const kit::Event&) { return ++clicks, true; });
  kit_test::PressKey(*window, Qt::Key_Tab);
  kit_test::PressKey(*window, Qt::Key_Space, Qt::NoModifier, " ");
  kit_test::PressKey(*window, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(window->keys.empty());  // the control took Return, not the window
  window->SetFocusControl(window->FindControl("check"), true);
  kit_test::PressKey(*window, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_TRUE(dynamic_cast<kit::Option*>(window->FindControl("check"))->selected());
}

TEST_F(KeyboardTest, ReturnAndEscapeGoToTheWindowWithoutFocus) {
  kit_test::PressKey(*window, Qt::Key_Return, Qt::NoModifier, "\r");
  kit_test::PressKey(*window, Qt::Key_Escape);
  EXPECT_EQ(window->keys, (std::vector<int>{13, 27}));
}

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
  EXPECT_EQ(root->child(1)->role(), QAccessible::Grouping);
  EXPECT_TRUE(FindByName(root, "Off")->state().disabled);
  EXPECT_EQ(FindByName(root, "Download")->text(QAccessible::Value), "30");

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
  EXPECT_TRUE(FindByName(root, "Off")->actionInterface()->actionNames().isEmpty());
}

TEST_F(KeyboardTest, RemovedControlsDropTheirInterfaces) {
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
  QAccessibleInterface* ok = FindByName(root, "OK");
  ASSERT_TRUE(ok);
  const QAccessible::Id id = QAccessible::uniqueId(ok);
  dynamic_cast<kit::Box*>(window->FindControl("first")->parent())->RemoveAll();
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
  EXPECT_EQ(FindByName(root, "OK"), nullptr);
}

}  // namespace
