// window-shots --package <resources.zip> --out <folder> [--lang en] [--only name,name]
//              [--browser <cef/libbrowser.so> --activity <address>]
// Opens the main window and its dialogs as the launcher does, takes them through the states a
// player meets (ready, install, check, download, paused, error, the dialogs) by the same
// notifications the pipeline sends, and writes one PNG per state: "<lang>_<state>.png".
// Figures, folders and free space are fixed, so the pictures come out the same every run.
// With a browser library and an activity address (on an X display: the engine draws nowhere
// else) the main window shows that page as the gate's activity page, drawn into the pictures.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/OfflinePlay.h"
#include "kit/BrowserControl.h"
#include "kit/BrowserSupport.h"
#include "kit/FontSetup.h"
#include "kit/Package.h"
#include "kit/QtMessageLoop.h"
#include "kit/Skin.h"
#include "loop/MessageLoop.h"
#include "loop/ThreadRegistry.h"
#include "pipeline/ExceptionState.h"
#include "pipeline/SpacePlan.h"
#include "resource/ResourceReader.h"
#include "ui/MainForm.h"
#include "ui/MsgBox.h"
#include "ui/OptionsBox.h"
#include "ui/PreDlcForm.h"
#include "ui/PreDlcPages.h"
#include "ui/SettingForm.h"
#include "ui/SetupPathForm.h"
#include "ui/UiText.h"
#include "util/FileOps.h"
#include "util/PathText.h"
#include "util/SteadyClock.h"

namespace {

constexpr const char* kUsage =
    "usage: window-shots --package <resources.zip> --out <folder> [--lang en] [--only a,b]\n"
    "                    [--browser <cef/libbrowser.so> --activity <address>]\n";
// 64-bit on purpose: 6 * kGiB does not fit in 32 bits. Fractions use integer division, so 3 * kGiB
// + kGiB / 5 is 3435973836 bytes, just under 3.2 GiB.
constexpr std::int64_t kGiB = 1ll << 30;

// An unknown code gives index 0, the first language, and no error. The caller still uses the code
// itself for the core, the skin and the file names.
int LanguageIndexOf(const std::string& code) {
  for (int i = 0; i < data::kLanguageCount; ++i) {
    if (code == data::kLanguageCodes[i]) return i;
  }
  return 0;
}

// Handling one event can post others, such as a layout or a repaint, so the queue is drained in
// several rounds. The count is fixed, so this returns even if new events keep coming.
void Settle() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
  }
}

// The activity page's view when it shows one.
QWidget* PageView(ui::MainForm& main) {
  auto* view = dynamic_cast<kit::BrowserControl*>(main.FindControl("webview"));
  QWidget* widget = view && view->visible() ? view->viewWidget() : nullptr;
  return widget && widget->isVisible() ? widget : nullptr;
}

// The page as the display shows it: the engine draws through OpenGL into the window, which a
// widget's own grab does not see.
QImage GrabPage(ui::MainForm& main, QWidget& view) {
  const QRect at = view.geometry();
  return main.screen()->grabWindow(main.winId(), at.x(), at.y(), at.width(), at.height()).toImage();
}

// Whether the page covers its place: most of it differs from what the window draws there.
bool PageCovers(const QImage& shown, const QImage& drawn) {
  int samples = 0, different = 0;
  for (int y = 0; y < shown.height() && y < drawn.height(); y += 8) {
    for (int x = 0; x < shown.width() && x < drawn.width(); x += 8) {
      const QColor a = shown.pixelColor(x, y), b = drawn.pixelColor(x, y);
      ++samples;
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
              std::abs(a.blue() - b.blue()) >
          48)
        ++different;
    }
  }
  return samples > 0 && different * 2 > samples;
}

// Runs the events until the main window shows its activity page over its place and the page
// has painted the same picture twice; false after 30 s.
bool WaitForPage(ui::MainForm& main) {
  QElapsedTimer clock;
  clock.start();
  QImage last;
  while (clock.elapsed() < 30000) {
    Settle();
    if (QWidget* view = PageView(main)) {
      const QImage now = GrabPage(main, *view);
      const QImage drawn = main.RenderToImage(1).copy(view->geometry());
      if (now == last && PageCovers(now, drawn)) {
        // The host draws the page from this picture into the window's own rendering.
        main.SnapshotOverlays();
        return true;
      }
      last = now;
    }
    usleep(200000);
  }
  return false;
}

// The main window (with its activity page, which its host draws from its last picture) and
// whatever kit windows lie over it, as the screen would show them.
QImage Compose(ui::MainForm& main) {
  Settle();
  main.LayoutNow();
  QImage image = main.RenderToImage(1);
  QPainter painter(&image);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    kit::WindowBase* window = kit::WindowBase::FromObject(widget);
    if (!window || window == &main || window->closed() || !window->isVisible()) continue;
    window->LayoutNow();
    painter.drawImage(window->pos() - main.pos(), window->RenderToImage(1));
  }
  return image;
}

void CloseDialogs(ui::MainForm& main) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    kit::WindowBase* window = kit::WindowBase::FromObject(widget);
    if (window && window != &main && !window->closed()) window->Close(0);
  }
  Settle();
}

void SetPipeline(int kind, int mode = core::kGameMode) {
  core::LauncherCore::Instance().Publish().currentKind = kind;
  core::LauncherCore::Instance().Publish().currentMode = mode;
}

// A clock that stands where it is told: the offline picture needs the publisher's silence past
// its limit without waiting for it.
class StandingClock final : public util::SteadyClock {
 public:
  TimePoint Now() const override { return now_; }
  void Advance(std::chrono::steady_clock::duration by) { now_ += by; }

 private:
  TimePoint now_{std::chrono::hours(1)};
};

class Shots {
 public:
  Shots(kit::ResourceReader& package, std::string folder, std::string out, std::string activity)
      : package_(package),
        folder_(std::move(folder)),
        out_(std::move(out)),
        activity_(std::move(activity)) {}

  // Renders every state in `language`; false when a window did not build or a file failed.
  bool Run(const std::string& language, const std::set<std::string>& only);

 private:
  bool Save(ui::MainForm& main, const std::string& language, const std::string& state);
  kit::ResourceReader& package_;
  std::string folder_, out_;
  std::string activity_;  // the gate's activity address; empty: no page
};

// Does not create the output folder, so a missing one shows up as a failed write. Written paths go
// to stdout and failures to stderr, which keeps the list of pictures usable by a script.
bool Shots::Save(ui::MainForm& main, const std::string& language, const std::string& state) {
  const std::string path = out_ + "/" + language + "_" + state + ".png";
  if (!Compose(main).save(QString::fromStdString(path), "PNG")) {
    std::fprintf(stderr, "window-shots: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

bool Shots::Run(const std::string& language, const std::set<std::string>& only) {
  core::LauncherCore::ResetForTesting();
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.User().userSettings.languageCode = language;
  core.User().userSettings.languageType = LanguageIndexOf(language);
  core.PublishUserFacts();
  core.Hooks().languageTable = [](const std::string& key) { return ui::Text(key); };
  kit::Skin::Current().Start(&package_, language);
  kit::SubfolderReader theme(package_, "resources/themes/default");
  core.LoadCommonConfig(theme);
  core.Publish().displayGameVersion = "1.0.1";
  core.Publish().predownloadSize = 3 * kGiB + kGiB / 5;
  ui::SetDiskSpaceQueryForTesting([](const std::string&) {
    util::DiskSpace space;
    space.ok = true;
    space.freeBytes = 120 * kGiB + 300 * (1ll << 20);
    return space;
  });
  const std::string installed = folder_ + "/game";
  util::CreateFolderTree(installed);
  util::WriteFileAtomically(installed + "/TALO.exe", "game");

  core.Publish().activityAddress = activity_;
  auto main = std::make_unique<ui::MainForm>([] {});
  if (!main->Create(nullptr, ui::kMainFormClass)) return false;
  main->move(0, 0);
  main->ShowWindow(false);
  if (!activity_.empty() && !WaitForPage(*main))
    std::fprintf(stderr, "window-shots: the activity page did not show; pictures without it\n");
  bool ok = true;
  const auto shot = [&](const std::string& state, const std::function<void()>& setUp) {
    if (!only.empty() && !only.count(state)) return;
    setUp();
    ok = Save(*main, language, state) && ok;
    CloseDialogs(*main);
  };
  const auto state = [&](int kind) {
    SetPipeline(kind);
    main->HandleMessage(core::WM_STATE_CHANGED, 0, 0);
  };

  shot("install", [&] {
    core.SetGamePath("/home/player/Games/Vantora Game");
    state(core::kEnterGame);
  });
  core.SetGamePath(installed);
  shot("ready", [&] { state(core::kEnterGame); });
  shot("update", [&] {
    state(core::kEnterGame);
    main->actionButton()->SetTextId("STRING_UPDATE_GAME");  // a newer release is published
  });
  shot("check", [&] {
    state(core::kPrepare);
    main->HandleMessage(core::WM_CHECK_PROGRESS, (1288 << 16) | 412, 32);
  });
  shot("download", [&] {
    state(core::kDownloadFiles);
    main->HandleMessage(core::WM_DOWNLOAD_PAUSED, 0, 0);
    main->HandleMessage(core::WM_DOWNLOAD_PROGRESS, 6 * kGiB + kGiB / 4, 2 * kGiB + kGiB / 2);
    main->HandleMessage(core::WM_DOWNLOAD_SPEED, 1325, 3 * (1 << 20) + (1 << 19));
  });
  shot("paused", [&] { main->HandleMessage(core::WM_DOWNLOAD_PAUSED, 0, 1); });
  shot("offline", [&] {
    // The start-up check has asked a silent publisher for longer than its limit: the installed
    // game is offered as it is, beside the offline notice.
    StandingClock silence;
    core::OfflinePlay& offline = core.Offline();
    offline.SetClockForTesting(&silence);
    offline.CheckBegan();
    silence.Advance(core::OfflinePlay::kSilence);
    offline.Update([] { return true; });
    // The launcher's own check of the start-up is the one waiting.
    SetPipeline(core::kPrepare, core::kLauncherMode);
    main->HandleMessage(core::WM_STATE_CHANGED, 0, 0);
    offline.SetClockForTesting(nullptr);
  });
  core.Offline().PublisherAnswered();  // the pictures after it show the publisher answering
  main->HandleMessage(core::WM_DOWNLOAD_PAUSED, 0, 0);
  shot("error", [&] {
    state(core::kException);
    core::MessageBoxRequest request;
    request.title = "STRING_ERROR_NOTICE";
    request.text = pipeline::ErrorBoxText("game/TALO_Data/level2", "HTTP 503");
    request.cancelButton = "STRING_CANCEL";
    request.confirmButton = "STRING_ERROR_RETRY";
    main->ShowMessageBox(std::move(request));
  });
  shot("disk_space", [&] {
    state(core::kException);
    pipeline::FileSystemNeed need;
    need.folder = "/home/player/Games/Vantora Game";
    need.space.ok = true;
    need.space.freeBytes = 3 * kGiB + kGiB / 4;
    need.bytes = 6 * kGiB + kGiB / 2;
    core::MessageBoxRequest request;
    request.title = "STRING_ERROR_NOTICE";
    request.text = pipeline::ErrorBoxText(pipeline::DiskSpaceText(need), "");
    request.cancelButton = "STRING_CANCEL";
    request.confirmButton = "STRING_ERROR_RETRY";
    main->ShowMessageBox(std::move(request));
  });
  shot("setup", [&] {
    core.SetGamePath("/home/player/Games/Vantora Game");
    state(core::kEnterGame);
    ui::OpenDialog(new ui::SetupPathForm, main.get(), nullptr);
  });
  core.SetGamePath(installed);
  shot("close_question", [&] {
    state(core::kEnterGame);
    ui::OptionsRequest question{"STRING_SHUT_OPTION_NOTICE",
                                "shutdown_options",
                                {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                                0,
                                "STRING_CONFIRM"};
    ui::OpenDialog(new ui::OptionsBox(question), main.get(), nullptr);
  });
  shot("close_question_no_tray", [&] {
    // A desktop without a notification area: the first answer minimises the window.
    state(core::kEnterGame);
    ui::OptionsRequest question{"STRING_SHUT_OPTION_NOTICE",
                                "shutdown_options",
                                {"STRING_SHUT_OPTION_MINIMIZE", "STRING_SHUT_OPTION_EXIT"},
                                0,
                                "STRING_CONFIRM"};
    ui::OpenDialog(new ui::OptionsBox(question), main.get(), nullptr);
  });
  shot("predownload_offer", [&] {
    state(core::kEnterGame);
    main->HandleMessage(core::WM_PREDLC_PAGE, core::kPreDlcPageBefore, 0);
    ui::OpenDialog(new ui::PreDlcForm, main.get(), nullptr);
  });
  shot("predownload", [&] {
    state(core::kEnterGame);
    core.Publish().predownloadStage = core::PreDownloadStage::kDownloading;
    main->HandleMessage(core::WM_PREDLC_PAGE, core::kPreDlcPageDownload,
                        core::kPreDlcPageDownloading);
    main->HandleMessage(core::WM_DOWNLOAD_PROGRESS, 3 * kGiB, kGiB + kGiB / 8);
    main->HandleMessage(core::WM_DOWNLOAD_SPEED, 820, 5 * (1 << 20));
    main->LayoutNow();
    kit::Control* hint =
        main->predlcPanel()->ItemAt(core::kPreDlcPageDownload)->FindByName("box_hint");
    if (hint) hint->Fire(kit::EventType::kMouseHover);
  });
  core.Publish().predownloadStage = core::PreDownloadStage::kIdle;
  shot("predownload_finish", [&] {
    state(core::kEnterGame);
    main->HandleMessage(core::WM_PREDLC_PAGE, core::kPreDlcPageFinish, 0);
  });
  // The settings window at each of its sections, on a launcher that is ready.
  const char* sections[] = {"settings_general", "settings_resources", "settings_version"};
  for (int i = 0; i < ui::SettingForm::kTabCount; ++i) {
    shot(sections[i], [&] {
      core.Publish().localLauncherVersion = "1.0.0";
      core.SetGamePath(installed);
      state(core::kEnterGame);
      // The folder as a player's would read (the installed one is a temporary folder).
      core.SetGamePath("/home/player/Games/Vantora Game");
      ui::SettingForm* settings = main->OpenSettings();
      if (!settings) return;
      settings->SelectTab(i, false);
      settings->LayoutNow();
      settings->pageList()->SetScrollPos(settings->pageList()->ItemOffset(i), false);
    });
  }
  core.SetGamePath(installed);
  main->HandleMessage(core::WM_EXIT_LAUNCHER, 0, 0);
  main.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ui::SetDiskSpaceQueryForTesting(nullptr);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options{{"--lang", "en"}};
  for (int i = 1; i < argc; ++i) {
    if (i + 1 >= argc) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    options[argv[i]] = argv[i + 1];
    ++i;
  }
  if (options["--package"].empty() || options["--out"].empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string activity = options["--activity"];
  char folderTemplate[] = "/tmp/window-shots.XXXXXX";
  const char* folder = mkdtemp(folderTemplate);
  if (!folder) return 1;
  if (!activity.empty()) {
    // The browser takes its library from the launcher folder, the current folder: this
    // tool's folder stands in for it.
    for (const char* path : {"--package", "--out", "--browser"}) {
      if (char* absolute = realpath(options[path].c_str(), nullptr)) {
        options[path] = absolute;
        std::free(absolute);
      }
    }
    util::CreateFolderTree(std::string(folder) + "/cef");
    if (!util::CopyFileOver(options["--browser"], std::string(folder) + "/cef/libbrowser.so",
                            0755)) {
      std::fprintf(stderr, "window-shots: no browser library at %s\n",
                   options["--browser"].c_str());
      return 1;
    }
    if (::chdir(folder) != 0) return 1;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  kit::FontSetup::Current().Apply(
      true,
      {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
       "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
       {"/usr/share/fonts/truetype/tlwg/Loma.ttf", "/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf"}},
      std::nullopt);
  auto package = kit::Package::OpenFile(options["--package"]);
  if (!package) {
    std::fprintf(stderr, "window-shots: %s is not a skin package\n", options["--package"].c_str());
    return 1;
  }
  kit::QtMessageLoop uiLoop;
  kit::PortableLoop worker;  // never run: the pictures need no pipeline
  kit::RegisterThread(kit::kUiThread, &uiLoop);
  kit::RegisterThread(kit::kWorkerThread, &worker);
  ui::MainForm::SetTrayAvailableForTesting(0);

  std::set<std::string> only;
  for (const std::string& name : util::SplitText(options["--only"], ',')) only.insert(name);
  Shots shots(*package, folder, options["--out"], activity);
  bool ok = true;
  for (const std::string& language : util::SplitText(options["--lang"], ','))
    ok = shots.Run(language, only) && ok;
  kit::BrowserSupport::Shutdown();
  kit::Skin::Current().Reset();
  kit::UnregisterThread(kit::kUiThread);
  kit::UnregisterThread(kit::kWorkerThread);
  util::DeleteFolderTree(folder);
  return ok ? 0 : 1;
}
