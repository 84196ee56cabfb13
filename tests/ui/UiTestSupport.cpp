/*
 * Builds one in-process launcher for a window test and reads back what its windows show. The
 * constructor resets the shared core and downloader, fills the settings, registers both loops and
 * starts the skin; the destructor takes this down again. Notify runs the main window's handler
 * directly, and Settle then lets posted follow-up work finish before controls or pictures are
 * read. Core, downloader and skin are shared instances, so two scopes must not be alive at once.
 */
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "core/Messages.h"
#include "kit/FontSetup.h"
#include "kit/Skin.h"
#include "loop/ThreadRegistry.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"

namespace ui_test {

namespace {

int LanguageIndexOf(const std::string& code) {
  for (int i = 0; i < data::kLanguageCount; ++i) {
    if (code == data::kLanguageCodes[i]) return i;
  }
  // An unknown code gets index 0, the same result as the first code in the table.
  return 0;
}

}  // namespace

LauncherScope::LauncherScope(const std::string& language) {
  current_ = std::make_unique<testing_support::ScopedCurrentFolder>(folder_.path());
  core::LauncherCore::ResetForTesting();
  transfer::HttpDownloader::ResetForTesting();
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.User().userSettings.languageCode = language;
  core.User().userSettings.languageType = LanguageIndexOf(language);
  core.SetGamePath(gamePath());
  // The null result hands back no state, so a start is only recorded. The lambda captures this
  // scope, so the core has to be reset before the scope is gone.
  core.Hooks().stateFactory.prepare = [this](int mode) -> std::unique_ptr<core::State> {
    pipelineStarts.push_back(std::to_string(mode) + ":" +
                             (core::LauncherCore::Instance().Asks().playRequested ? "1" : "0"));
    return nullptr;
  };
  kit::RegisterThread(kit::kUiThread, &uiLoop_);
  kit::RegisterThread(kit::kWorkerThread, &workerLoop_);
  package_ = kit::Package::OpenFile(SKIN_PACKAGE);
  EXPECT_TRUE(package_) << SKIN_PACKAGE;
  kit::FontSetup::Current().Apply(true,
                                  {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                   "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
                                   {}},
                                  std::nullopt);
  // The skin gets a bare pointer while package_ keeps ownership, so the destructor resets the skin
  // before the members are destroyed.
  kit::Skin::Current().Start(package_.get(), language);
  ui::MainForm::SetTrayAvailableForTesting(1);
}

LauncherScope::~LauncherScope() {
  if (main_) main_->HandleMessage(core::WM_EXIT_LAUNCHER, 0, 0);
  // Dialogs still open go before the skin does; deleting one may take the windows it owns.
  std::vector<QPointer<kit::WindowBase>> open;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // main_ is left out because its unique_ptr owns it; deleting it here would make the reset
    // below free it twice.
    if (auto* window = dynamic_cast<kit::WindowBase*>(widget); window && window != main_.get())
      open.emplace_back(window);
  }
  // A QPointer turns null when its widget is destroyed, so a window that went with its owner ends
  // as a delete of null, which does nothing.
  for (const QPointer<kit::WindowBase>& window : open) delete window.data();
  main_.reset();
  // Objects handed to deleteLater wait for an event loop; this destroys them now, before the skin
  // is reset.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ui::MainForm::SetTrayAvailableForTesting(-1);
  kit::UnregisterThread(kit::kUiThread);
  kit::UnregisterThread(kit::kWorkerThread);
  kit::Skin::Current().Reset();
  core::LauncherCore::ResetForTesting();
  transfer::HttpDownloader::ResetForTesting();
}

ui::MainForm& LauncherScope::OpenMain() {
  main_ = std::make_unique<ui::MainForm>([] {});
  EXPECT_TRUE(main_->Create(nullptr, ui::kMainFormClass));
  main_->ShowWindow(true);
  core::LauncherCore::Instance().RegisterMainWindow(main_.get());
  Settle();
  return *main_;
}

void LauncherScope::Notify(std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
  ASSERT_TRUE(main_);
  main_->HandleMessage(message, wParam, lParam);
}

void LauncherScope::Settle() {
  // A UI task can queue worker work whose answer is handled in the next round; a chain longer than
  // five rounds needs another call.
  for (int round = 0; round < 5; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
    workerLoop_.RunUntilIdle();
  }
  // Usage events posted at once end from the engine's pumps, which this thread does for the
  // worker here.
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (downloader.PostsInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
    downloader.Pump();
}

void LauncherScope::InstallGame(bool installed) {
  util::CreateFolderTree(gamePath());
  const std::string game = gamePath() + "/TALO.exe";
  if (installed)
    testing_support::WriteText(game, "game");
  else
    util::DeleteFile(game);
}

std::string TextOf(const kit::WindowBase& window, const std::string& name) {
  const kit::Control* control = window.FindControl(name);
  return control ? control->Text() : "<missing>";
}

kit::WindowBase* FindWindow(const std::string& className) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = dynamic_cast<kit::WindowBase*>(widget);
    if (window && !window->closed() && window->GetWindowClassName() == className) return window;
  }
  return nullptr;
}

QImage Snapshot(kit::WindowBase& window, const std::string& name) {
  window.LayoutNow();
  QImage image = window.RenderToImage(1);
  if (const char* folder = std::getenv("UI_SNAPSHOT_DIR"))
    image.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"), "PNG");
  return image;
}

std::string Bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2654435761u * (seed + 1);
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low byte of such a generator repeats after at most 256
    // steps.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

double Difference(const QImage& a, const QImage& b, const QRect& region) {
  const QRect inside = region & a.rect() & b.rect();
  // No common area, as with a null image, counts as the largest difference, so a missing picture
  // cannot pass for a match.
  if (inside.isEmpty()) return 255;
  const QImage left = a.convertToFormat(QImage::Format_RGB32);
  const QImage right = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  }
  // For a region of 2x1 pixels where one pixel differs by 30 in red alone, this gives 30 / (3 * 2
  // * 1) = 5.
  return sum / (3.0 * inside.width() * inside.height());
}

}  // namespace ui_test
