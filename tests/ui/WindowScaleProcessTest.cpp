// The launcher's main window on X screens of several sizes and scales (Xvfb with openbox,
// skipped when they are missing): it opens inside the screen with its caption showing, keeps
// its aspect, and a real click where the close button is drawn reaches it.
#include <gtest/gtest.h>

#include <QRect>
#include <chrono>
#include <string>
#include <thread>

#include "kit/Control.h"
#include "support/TempFolder.h"
#include "ui/OptionsBox.h"
#include "ui/UiModule.h"
#include "ui/UiTestSupport.h"
#include "ui/XDisplayFixture.h"

namespace {

using namespace std::chrono_literals;
using ui_test::ScopedEnv;

struct ScreenCase {
  const char* name;
  QSize screen;       // X screen in device pixels
  const char* scale;  // QT_SCALE_FACTOR of the launcher
  bool fits;          // the skin fits at its own size: 1340x750 at the centre
};

class WindowScaleProcessTest : public ui_test::XDisplayTest,
                               public testing::WithParamInterface<ScreenCase> {
 protected:
  WindowScaleProcessTest() { screenSize_ = GetParam().screen; }
};

TEST_P(WindowScaleProcessTest, MainWindowFitsTheScreenAndItsCloseButtonAnswers) {
  // Where the controls are, from the same skin laid out off screen (layout pixels, relative
  // to the client area; a plain X server has no compositor, so there is no shadow margin).
  QSize skin;
  QPoint close, exitOption, confirm;
  {
    ui_test::LauncherScope scope("zh_TW");
    ui::MainForm& main = scope.OpenMain();
    main.LayoutNow();
    skin = main.LayoutRect().size();
    close = main.FindControl("btn_close")->rect().center() - main.LayoutRect().topLeft();
    ui::OptionsRequest question{"STRING_SHUT_OPTION_NOTICE",
                                "shutdown_options",
                                {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                                0,
                                "STRING_CONFIRM"};
    ui::OptionsBox* box = ui::OpenDialog(new ui::OptionsBox(question), &main, nullptr);
    ASSERT_TRUE(box);
    box->LayoutNow();
    exitOption = box->FindControl("1")->rect().center() - box->LayoutRect().topLeft();
    confirm = box->FindControl("btn_ok")->rect().center() - box->LayoutRect().topLeft();
  }
  ASSERT_EQ(skin, QSize(1340, 750));

  ScopedEnv scale("QT_SCALE_FACTOR", GetParam().scale);
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  ASSERT_TRUE(WaitPlaced(window));
  const QRect frame(Origin(window), Size(window));
  const QRect screen(QPoint(0, 0), GetParam().screen);
  EXPECT_TRUE(screen.contains(frame)) << "window at " << frame.x() << "," << frame.y() << " size "
                                      << frame.width() << "x" << frame.height();
  if (GetParam().fits) {
    EXPECT_EQ(frame.size(), skin);
    EXPECT_EQ(frame.center(), screen.center());
  } else {
    // Drawn smaller with one factor: as large as the screen allows, the skin's aspect kept.
    EXPECT_TRUE(frame.width() >= screen.width() - 2 || frame.height() >= screen.height() - 2)
        << frame.width() << "x" << frame.height();
    EXPECT_NEAR(frame.height(), frame.width() * 750.0 / 1340.0, 2.0);
  }

  // Device pixels per layout pixel.
  const double factor = double(frame.width()) / skin.width();
  auto at = [factor](QPoint origin, QPoint layout) {
    return origin + QPoint(qRound(layout.x() * factor), qRound(layout.y() * factor));
  };
  ClickAt(at(frame.topLeft(), close));
  // The first close asks what closing should do; the question lies over the main window.
  std::string dialog;
  ASSERT_TRUE(testing_support::WaitFor(
      [&] { return !(dialog = FindShownWindow(ui::kOptionsBoxClass)).empty(); }, 10s))
      << "the close question did not open";
  ASSERT_TRUE(WaitPlaced(dialog));
  EXPECT_EQ(Size(dialog), frame.size());
  const QPoint dialogOrigin = Origin(dialog);
  ClickAt(at(dialogOrigin, exitOption));
  ClickAt(at(dialogOrigin, confirm));
  EXPECT_EQ(launcher_->Wait(20s), 0) << LauncherOutput();
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowScaleProcessTest,
                         testing::Values(ScreenCase{"FullHd", {1920, 1080}, "1", true},
                                         ScreenCase{"FullHdAt150", {1920, 1080}, "1.5", false},
                                         ScreenCase{"Hd", {1280, 720}, "1", false},
                                         ScreenCase{"Netbook", {1024, 600}, "1", false}),
                         [](const testing::TestParamInfo<ScreenCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
