#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QToolTip>

#include "kit/Accessibility.h"
#include "kit/KitTestSupport.h"
#include "kit/WindowBase.h"
#include "kit/WindowMessages.h"
#include "loop/WindowRegistry.h"

namespace {

const char* kSkin = R"(<Window size="200,100" caption="0,0,0,30" shadowattached="false">
  <VBox><HBox height="30"><Button name="btn_ok" width="50"/><Control/></HBox><Control/></VBox>
</Window>)";

class WindowBaseTest : public ::testing::Test {
 protected:
  kit_test::SkinScope skin{kit_test::Files{{"test/skin.xml", kSkin}}};
};

TEST_F(WindowBaseTest, RegisteredByClassWhileOpenAndMessagesReachTheHooks) {
  auto window = kit_test::MakeWindow(kSkin, "SettingForm");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->initCount, 1);
  EXPECT_EQ(kit::FindWindowByClass("SettingForm"), window.get());
  window->refuseClose = true;
  window->HandleMessage(kit::kWmSysCommand, kit::kScClose, 0);  // Alt+F4 asks the hook first
  EXPECT_EQ(window->closeRequests, 1);
  EXPECT_FALSE(window->closed());
  window->HandleMessage(kit::kWmKeyDown, kit::kVkEscape, 0);
  EXPECT_EQ(window->keys, std::vector<int>{kit::kVkEscape});
  window->refuseClose = false;
  window->HandleMessage(kit::kWmClose, 0, 0);
  EXPECT_TRUE(window->closed());
  EXPECT_EQ(window->result(), 0);
  EXPECT_EQ(kit::FindWindowByClass("SettingForm"), nullptr);
}

TEST_F(WindowBaseTest, SkinThatCannotLoadFailsCreation) {
  kit_test::TestWindow window("Missing", "nowhere", "skin.xml");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(window.Create(nullptr, "Missing"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kit: Failed to load xml file resources/themes/default/nowhere/skin.xml\n");
  EXPECT_EQ(kit::FindWindowByClass("Missing"), nullptr);
  kit_test::TestWindow good("Good", "test", "skin.xml");
  EXPECT_TRUE(good.Create(nullptr, "Good"));
}

TEST_F(WindowBaseTest, ModalDisablesOwnerAndCloseGivesItBack) {
  auto owner = kit_test::MakeWindow(kSkin, "Owner");
  owner->move(100, 100);
  owner->ShowWindow();
  kit_test::TestWindow dialog("Dialog", "test", "skin.xml");
  ASSERT_TRUE(dialog.Create(owner.get(), "Dialog"));
  dialog.ShowModal();
  EXPECT_FALSE(owner->isEnabled());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.geometry().center(), owner->geometry().center());
  dialog.Close(1);
  EXPECT_TRUE(owner->isEnabled());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 1);
}

// Closing gives the owner the focus only when the closing window had it: a popup that never
// took it (the pre-download hover box) leaves the focus with another program's window.
TEST_F(WindowBaseTest, CloseGivesTheOwnerTheFocusOnlyWhenItHadIt) {
  auto owner = kit_test::MakeWindow(kSkin, "Owner");
  auto other = kit_test::MakeWindow(kSkin, "Other");  // stands for the game's window
  owner->ShowWindow();
  other->ShowWindow();
  QCoreApplication::processEvents();
  ASSERT_EQ(QGuiApplication::focusWindow(), other->windowHandle());

  kit_test::TestWindow popup("Popup", "test", "skin.xml");
  popup.setAttribute(Qt::WA_ShowWithoutActivating);  // as the hover popup is made
  popup.setWindowFlag(Qt::ToolTip);
  ASSERT_TRUE(popup.Create(owner.get(), "Popup"));
  popup.ShowWindow(false);
  QCoreApplication::processEvents();
  popup.Close(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(QGuiApplication::focusWindow(), other->windowHandle());

  kit_test::TestWindow dialog("Dialog", "test", "skin.xml");
  ASSERT_TRUE(dialog.Create(owner.get(), "Dialog"));
  dialog.ShowModal();
  QCoreApplication::processEvents();
  ASSERT_EQ(QGuiApplication::focusWindow(), dialog.windowHandle());
  dialog.Close(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(QGuiApplication::focusWindow(), owner->windowHandle());
}

TEST_F(WindowBaseTest, CentresOnTheScreenWithoutOwnerAndDragsByCaption) {
  auto window = kit_test::MakeWindow(kSkin);
  window->CenterWindow();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(window->geometry().center(), screen.center());
  window->ShowWindow();
  const QPoint start = window->pos();
  // The button in the caption keeps its clicks; the window does not move.
  int clicks = 0;
  window->FindControl("btn_ok")->AttachEvent(kit::EventType::kClick,
                                             [&](const kit::Event&) { return ++clicks, true; });
  kit_test::ClickControl(*window, "btn_ok");
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(window->pos(), start);
  // Elsewhere in the caption a press and a move drag the window.
  const QPoint grip(150, 15);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(grip), window->mapToGlobal(QPointF(grip)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &press);
  const QPointF to = window->mapToGlobal(QPointF(grip)) + QPointF(20, 10);
  QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(20, 10)), to, Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grip + QPoint(20, 10)), to,
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &release);
  EXPECT_EQ(window->pos(), start + QPoint(20, 10));
}

TEST_F(WindowBaseTest, ExpandTakesTheOwnersSize) {
  auto owner = kit_test::MakeWindow(kSkin, "Owner");
  kit_test::TestWindow dialog("Dialog");
  ASSERT_TRUE(dialog.CreateFromText(
      owner.get(), R"(<Window expand="20,10" shadowattached="false"><VBox/></Window>)",
      "test/d.xml"));
  EXPECT_EQ(dialog.size(), QSize(180, 90));
}

// A skin twice as wide as the 1920x1080 screen: laid out at its own size, drawn at half.
const char* kWideSkin = R"(<Window size="3840,1600" caption="0,0,0,60" shadowattached="false">
  <VBox><HBox height="60"><Control/><Button name="btn_close" width="120" tooltip="Close"/></HBox>
  <HBox><Control name="left" width="1920" bkcolor="#FF0000FF"/><Control name="right" bkcolor="#FFFF0000"/></HBox>
  </VBox></Window>)";

void SendMouse(QWidget& window, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons, QPoint globalOffset = {}) {
  QMouseEvent event(type, QPointF(at), window.mapToGlobal(QPointF(at)) + QPointF(globalOffset),
                    button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &event);
}

TEST_F(WindowBaseTest, LargerThanTheScreenIsDrawnSmallerAndTakesInputThroughTheFactor) {
  auto window = kit_test::MakeWindow(kWideSkin);
  ASSERT_TRUE(window);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(available.size(), QSize(1920, 1080));
  EXPECT_DOUBLE_EQ(window->layoutScale(), 0.5);
  EXPECT_EQ(window->size(), QSize(1920, 800));  // the aspect of the skin
  EXPECT_EQ(window->LayoutRect(), QRect(0, 0, 3840, 1600));
  kit::Control* close = window->FindControl("btn_close");
  EXPECT_EQ(close->rect(), QRect(3720, 0, 120, 60));  // layout coordinates
  EXPECT_EQ(window->ToWidget(close->rect()), QRect(1860, 0, 60, 30));
  EXPECT_EQ(window->ToLayout(QPointF(1890.7, 15.2)), QPoint(3781, 30));
  window->CenterWindow();
  EXPECT_EQ(window->geometry(), QRect(0, 140, 1920, 800));
  window->ShowWindow();

  // Drawn through the factor: the left half of the widget shows the left control.
  const QImage shot = window->RenderToImage(1);
  EXPECT_EQ(shot.pixel(900, 400), qRgb(0, 0, 255));
  EXPECT_EQ(shot.pixel(1000, 400), qRgb(255, 0, 0));

  // Hover, click and tooltip at the button's drawn place.
  int clicks = 0;
  close->AttachEvent(kit::EventType::kClick, [&](const kit::Event&) { return ++clicks, true; });
  kit_test::MoveTo(*window, {1890, 15});
  EXPECT_TRUE(close->hot());
  kit_test::Click(*window, {1890, 15});
  EXPECT_EQ(clicks, 1);
  kit_test::MoveTo(*window, {1000, 15});
  EXPECT_FALSE(close->hot());
  QHelpEvent help(QEvent::ToolTip, QPoint(1890, 15), window->mapToGlobal(QPoint(1890, 15)));
  QCoreApplication::sendEvent(window.get(), &help);
  EXPECT_EQ(QToolTip::text(), "Close");
  QToolTip::hideText();

  // The screen reader is told the drawn rectangle.
  QAccessibleInterface* button = kit::AccessibleFor(window.get(), close);
  EXPECT_EQ(button->rect(), QRect(window->mapToGlobal(QPoint(1860, 0)), QSize(60, 30)));

  // The caption is the top 60 layout pixels: 30 drawn ones.
  const QPoint start = window->pos();
  auto drag = [&](QPoint grip) {
    SendMouse(*window, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*window, QEvent::MouseMove, grip, Qt::NoButton, Qt::LeftButton, {20, 10});
    SendMouse(*window, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton, {20, 10});
  };
  drag({500, 40});
  EXPECT_EQ(window->pos(), start);
  drag({500, 20});
  EXPECT_EQ(window->pos(), start + QPoint(20, 10));
}

TEST_F(WindowBaseTest, OwnedWindowsFollowTheOwnersFactorAndCentringClamps) {
  auto owner = kit_test::MakeWindow(kWideSkin, "Owner");
  kit_test::TestWindow cover("Cover");
  ASSERT_TRUE(cover.CreateFromText(
      owner.get(), R"(<Window expand="20,10" shadowattached="false"><VBox/></Window>)",
      "test/d.xml"));
  EXPECT_DOUBLE_EQ(cover.layoutScale(), 0.5);
  EXPECT_EQ(cover.LayoutRect().size(), QSize(3820, 1590));
  EXPECT_EQ(cover.size(), QSize(1910, 795));

  // A small window over an owner dragged partly off the screen opens on the screen.
  owner->move(-1000, -500);
  owner->ShowWindow();
  kit_test::TestWindow dialog("Dialog", "test", "skin.xml");
  ASSERT_TRUE(dialog.Create(owner.get(), "Dialog"));
  EXPECT_DOUBLE_EQ(dialog.layoutScale(), 0.5);
  EXPECT_EQ(dialog.size(), QSize(100, 50));
  dialog.ShowModal();
  EXPECT_EQ(dialog.pos(), QPoint(0, 0));
  dialog.Close(0);
}

// Run once per screen configuration (ctest runs it on a 1x and on a 2x off-screen screen):
// the window paints at the screen's ratio, picking the @2x image there, and never scales twice.
TEST(ScreenScaleTest, WindowPaintsAtTheScreensRatio) {
  kit_test::SkinScope skin(kit_test::Files{{"test/i.png", kit_test::Png({10, 10}, Qt::red)},
                                           {"test/i@2x.png", kit_test::Png({20, 20}, Qt::blue)}});
  auto window = kit_test::MakeWindow(
      R"(<Window size="40,20" shadowattached="false"><HBox><Control name="i" width="10" height="10" bkimage="i.png"/></HBox></Window>)");
  window->ShowWindow();
  const qreal ratio = window->devicePixelRatioF();
  const QImage shot = window->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(40, 20) * ratio);
  EXPECT_EQ(window->FindControl("i")->rect(), QRect(0, 0, 10, 10));  // logical pixels
  EXPECT_EQ(shot.pixel(QPoint(5, 5) * ratio), ratio >= 2 ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
  EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1920, 1080));
}

// A window drawn smaller than its layout picks its art for the pixels it lands on: the
// screen's ratio times the factor, 2x art above 1.25.
TEST(ScreenScaleTest, ArtFollowsTheRatioThroughTheLayoutFactor) {
  kit_test::SkinScope skin(kit_test::Files{{"test/i.png", kit_test::Png({10, 10}, Qt::red)},
                                           {"test/i@2x.png", kit_test::Png({20, 20}, Qt::blue)}});
  // 2400 layout pixels across a 1920 screen: a factor of 0.8.
  auto window = kit_test::MakeWindow(
      R"(<Window size="2400,1000" shadowattached="false"><HBox><Control name="i" width="100" height="100" bkimage="i.png"/></HBox></Window>)");
  ASSERT_DOUBLE_EQ(window->layoutScale(), 0.8);
  for (const qreal device : {1.0, 1.5, 2.0}) {
    const QImage shot = window->RenderToImage(device);
    const bool sharp = device * 0.8 > 1.25;
    EXPECT_EQ(shot.pixel(QPoint(40, 40) * device), sharp ? qRgb(0, 0, 255) : qRgb(255, 0, 0))
        << device;
  }
  window->ShowWindow();
  const qreal ratio = window->devicePixelRatioF();
  const QImage shot = window->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(1920, 800) * ratio);
  EXPECT_EQ(shot.pixel(QPoint(40, 40) * ratio),
            ratio * 0.8 > 1.25 ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
}

}  // namespace
