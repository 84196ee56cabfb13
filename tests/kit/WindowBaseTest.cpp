#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "kit/KitTestSupport.h"
#include "kit/WindowBase.h"
#include "kit/WindowMessages.h"
#include "kit/WindowRegistry.h"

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

// Run once per screen configuration (ctest runs it on a 1x and on a 2x off-screen screen):
// the window paints at the screen's ratio, picking the @2x image there, and never scales twice.
TEST(ScreenScaleTest, WindowPaintsAtTheScreensRatio) {
  QImage red(10, 10, QImage::Format_ARGB32), blue(20, 20, QImage::Format_ARGB32);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  auto png = [](const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
  };
  kit_test::SkinScope skin(kit_test::Files{{"test/i.png", png(red)}, {"test/i@2x.png", png(blue)}});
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

}  // namespace
