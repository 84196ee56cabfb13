// The main window's skin off screen: build the control tree from the package, lay it out and
// paint the first frame, at 1x and 2x, with the CJK faces loaded as the launcher loads them.
// Also reports the process's peak resident memory after the runs.
//   ui_bench <resources.zip> [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/FontSetup.h"
#include "kit/Package.h"
#include "kit/Skin.h"
#include "kit/WindowBase.h"

namespace {

class MainSkinWindow : public kit::WindowBase {
 public:
  MainSkinWindow() { SetDeleteOnClose(false); }
  std::string GetWindowClassName() const override { return "Bench"; }
  std::string GetSkinFolder() const override { return "main"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
};

void BuildLayoutFirstFrame(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  for (auto _ : state) {
    MainSkinWindow window;
    if (!window.Create(nullptr, "Bench")) {
      state.SkipWithError("the main window's skin does not build");
      return;
    }
    const QImage frame = window.RenderToImage(scale);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BuildLayoutFirstFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: ui_bench <resources.zip> [benchmark flags]\n", stderr);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  kit::FontSetup::Current().Apply(true,
                                  {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                   "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
                                   {}},
                                  std::nullopt);
  std::unique_ptr<kit::ResourceReader> package = kit::Package::OpenFile(argv[1]);
  if (!package) {
    std::fprintf(stderr, "ui_bench: %s is not a skin package\n", argv[1]);
    return 1;
  }
  kit::Skin::Current().Start(package.get(), "zh_TW");
  int benchArgc = argc - 1;
  argv[1] = argv[0];
  benchmark::Initialize(&benchArgc, argv + 1);
  benchmark::RunSpecifiedBenchmarks();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
