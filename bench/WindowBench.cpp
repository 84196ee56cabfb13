// The UI thread's cost of one download-progress notification: the main window takes the
// message (texts, progress bar) and paints a whole frame, off screen on the built skin
// package. Run: window_bench [--benchmark_...] (QT_QPA_PLATFORM=offscreen is set when absent).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "kit/FontSetup.h"
#include "kit/Package.h"
#include "kit/QtMessageLoop.h"
#include "kit/Skin.h"
#include "loop/MessageLoop.h"
#include "loop/ThreadRegistry.h"
#include "ui/MainForm.h"

namespace {

// Both benchmarks share this one set-up, and the constructor's order matters: package, fonts,
// thread loops and skin are in place before the form is created. Members are destroyed in reverse,
// so the form goes before the two loops and the package it was built on.
struct Window {
  Window() {
    package = kit::Package::OpenFile(SKIN_PACKAGE);
    kit::FontSetup::Current().Apply(true,
                                    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                     "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
                                     {}},
                                    std::nullopt);
    kit::RegisterThread(kit::kUiThread, &ui);
    kit::RegisterThread(kit::kWorkerThread, &worker);
    kit::Skin::Current().Start(package.get(), "en");
    ui::MainForm::SetTrayAvailableForTesting(0);
    main = std::make_unique<ui::MainForm>([] {});
    main->Create(nullptr, ui::kMainFormClass);
    main->ShowWindow(false);
    // The snapshot describes a running game download before the message goes out, so the form
    // never handles the state change with the old values.
    core::LauncherCore::Instance().Snapshot().currentKind = core::kDownloadFiles;
    core::LauncherCore::Instance().Snapshot().currentMode = core::kGameMode;
    main->HandleMessage(core::WM_STATE_CHANGED, 0, 0);
    main->repaint();
  }
  std::unique_ptr<kit::ResourceReader> package;
  kit::QtMessageLoop ui;
  kit::PortableLoop worker;
  std::unique_ptr<ui::MainForm> main;
};

// The window is built on the first call, which must come after main has made the QApplication.
// Both benchmarks call it ahead of their timed loop, so the set-up and first paint are not
// measured.
Window& TheWindow() {
  static Window window;
  return window;
}

void BM_ProgressMessageToFrame(benchmark::State& state) {
  Window& window = TheWindow();
  std::int64_t done = 0;
  const std::int64_t total = 6ll << 30;
  for (auto _ : state) {
    // Each pass adds 3 MiB and wraps at 6 GiB, so done returns to 0 after 2048 passes and stays
    // below total however long the run.
    done = (done + (3 << 20)) % total;
    window.main->HandleMessage(core::WM_DOWNLOAD_PROGRESS, total, done);
    window.main->HandleMessage(core::WM_DOWNLOAD_SPEED, 1200, 3 << 20);
    window.main->repaint();
  }
}
BENCHMARK(BM_ProgressMessageToFrame)->Unit(benchmark::kMicrosecond);

// Leaves out the speed message as well as the repaint, so the gap to the other benchmark covers
// both.
void BM_ProgressMessageOnly(benchmark::State& state) {
  Window& window = TheWindow();
  std::int64_t done = 0;
  const std::int64_t total = 6ll << 30;
  for (auto _ : state) {
    done = (done + (3 << 20)) % total;
    window.main->HandleMessage(core::WM_DOWNLOAD_PROGRESS, total, done);
  }
}
BENCHMARK(BM_ProgressMessageOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The 0 keeps a platform the caller has set. QApplication picks its platform plugin when
  // constructed, so this has to come first.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The static Window outlives app, but a widget must not outlive its QApplication, so the form is
  // destroyed by hand here. The skin is reset next, while the package it was started with still
  // exists.
  TheWindow().main.reset();
  kit::Skin::Current().Reset();
  return 0;
}
