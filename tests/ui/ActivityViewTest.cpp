// The activity view where no browser runtime runs (no display, or no browser library): the
// skin's browser controls are the dummy placeholders, hidden, keeping the address the window
// gives them (ActivityURL, else the gate's, as soon as the gate named it), and the rest of the
// window works. The launcher with its browser library on the off-screen platform never starts
// the engine and still shows and closes its window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "kit/KitTestSupport.h"
#include "platform/FileLock.h"
#include "platform/MessagePort.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "ui/CefDummyControl.h"
#include "ui/MainForm.h"
#include "ui/UiModule.h"
#include "ui/UiTestSupport.h"
#include "ui/XDisplayFixture.h"
#include "util/FileOps.h"

namespace {

using namespace std::chrono_literals;

TEST(ActivityViewWithoutBrowserTest, DummyKeepsTheAddressAndTheWindowWorks) {
  for (const bool libraryThere : {false, true}) {
    ui_test::LauncherScope scope;
    // Off screen the library's presence changes nothing: the engine does not draw there.
    if (libraryThere) {
      util::CreateFolderTree(scope.folder() / "cef");
      testing_support::WriteText(scope.folder() / "cef/libbrowser.so", "library");
    }
    core::LauncherCore& core = core::LauncherCore::Instance();
    ui::MainForm& main = scope.OpenMain();
    auto* view = dynamic_cast<ui::CefDummyControl*>(main.FindControl("webview"));
    ASSERT_TRUE(view) << libraryThere;
    EXPECT_TRUE(dynamic_cast<ui::CefDummyControl*>(main.FindControl("webview_debug")));
    EXPECT_FALSE(view->visible());
    EXPECT_EQ(view->url(), "");
    // The gate's answer names the page; the next state change hands it on, long before the
    // first content refresh.
    core.Publish().activityAddress = "https://publisher.example/activity/?page=news&lang=en";
    scope.Notify(core::WM_STATE_CHANGED);
    EXPECT_EQ(view->url(), "https://publisher.example/activity/?page=news&lang=en");
    EXPECT_FALSE(view->visible());
    data::ServiceSettings settings = core.Service();
    settings.ActivityURL = "https://test.example/page";
    core.SetServiceSettings(settings);
    scope.Notify(core::WM_CONTENT_READY);
    EXPECT_EQ(view->url(), "https://test.example/page");
    // The rest of the window works: the gear opens the settings.
    main.LayoutNow();
    ASSERT_TRUE(kit_test::ClickControl(main, "btn_settings"));
    scope.Settle();
    EXPECT_TRUE(ui_test::FindWindow(ui::kSettingFormClass)) << libraryThere;
  }
}

TEST(ActivityViewWithoutDisplayTest, LauncherWithTheLibraryShowsAndClosesOffScreen) {
#ifndef BROWSER_LIBRARY
  GTEST_SKIP() << "built without the browser library (LAUNCHER_WITH_WEBENGINE off)";
#else
  ui_test::LauncherFolder folder;
  util::CreateFolderTree(folder.root / "launcher/cef");
  ASSERT_TRUE(
      util::CopyFileOver(BROWSER_LIBRARY, folder.root / "launcher/cef/libbrowser.so", 0755));
  util::CreateFolderTree(folder.root / "launcher/save");
  // No publisher answers: an address nothing listens on.
  testing_support::WriteText(folder.root / "launcher/save/setting.json",
                             R"({"GateURLs": ["http://127.0.0.1:9/gate/"],
                                 "TrackURL": "http://127.0.0.1:9/track"})");
  ui_test::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  ui_test::ScopedEnv display("DISPLAY", nullptr);
  ui_test::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ui_test::ScopedEnv stamp("KIT_FIRST_FRAME_STAMP", "1");
  const std::string log = folder.root / "out.txt";
  testing_support::ChildProcess launcher(folder.exe(), {}, folder.root / "launcher", log);
  EXPECT_TRUE(testing_support::WaitFor(
      [&] { return testing_support::ReadText(log).find("first frame at") != std::string::npos; },
      30s))
      << testing_support::ReadText(log);
  platform::MessagePortClient port;
  ASSERT_TRUE(testing_support::WaitFor(
      [&] { return port.Connect(platform::RuntimePath(platform::kMessagePortName), "test"); },
      10s));
  ASSERT_TRUE(port.Send(core::WM_EXIT_LAUNCHER, 0, 0));
  EXPECT_EQ(launcher.Wait(20s), 0) << testing_support::ReadText(log);
  const std::string output = testing_support::ReadText(log);
  EXPECT_EQ(output.find("browser"), std::string::npos) << "the engine stayed off: " << output;
#endif
}

}  // namespace
