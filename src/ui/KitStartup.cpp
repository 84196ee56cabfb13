#include "ui/KitStartup.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "core/LauncherCore.h"
#include "kit/BrowserSupport.h"
#include "kit/FontSetup.h"
#include "kit/GlobalResources.h"
#include "kit/LanguageTable.h"
#include "kit/PackageSelection.h"
#include "kit/QtMessageLoop.h"
#include "kit/QtTranslation.h"
#include "kit/Skin.h"
#include "kit/XmlBuilder.h"
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "platform/UserFolders.h"
#include "resource/ResourceReader.h"
#include "ui/MainForm.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace ui {

namespace {

constexpr const char* kNoDisplayMessage =
    "launcher.exe: no display could be opened (is DISPLAY or WAYLAND_DISPLAY set?).\n"
    "Run launcher-cli to install, update and play from a terminal.\n";

// The selected package and the theme folder inside it, for as long as the windows exist.
struct PackageHold {
  kit::SelectedPackage package;
  // Declared after the package whose reader it is built on, so it is destroyed before that reader.
  std::unique_ptr<kit::SubfolderReader> theme;
};
PackageHold& Hold() {
  static PackageHold hold;
  return hold;
}

// The language table as the worker may read it (pipeline texts): a copy swapped whole.
std::shared_ptr<const kit::LanguageTable> sharedTable;

void PublishLanguageTable() {
  // Pairs with the atomic_load in the lookup OpenMainWindow installs: a worker in the middle of a
  // lookup keeps the old copy alive through its shared_ptr, while the next lookup gets the new
  // one.
  std::atomic_store(&sharedTable,
                    std::make_shared<const kit::LanguageTable>(kit::Skin::Current().language()));
}

// The skin of every window the launcher opens. A package beside the launcher serves only when
// all of them build from it: a damaged package must not keep the player from the launcher's own
// update check, which is what can bring a mended one.
constexpr const char* kWindowSkins[] = {
    "main/skin.xml",   "setting/skin.xml",      "msgbox/skin.xml", "optionsbox/skin.xml",
    "predlc/skin.xml", "predlc/popup_skin.xml", "setup/skin.xml",
};

// Starts the skin on a package: the first time with the settled language, later as a reload.
using LoadSkin = std::function<void(kit::ResourceReader*)>;

// Why `reader` cannot serve as the skin package (its global.xml does not parse, or a window
// skin does not build from it); empty when it can. The skin is left started on it.
std::string BuildProblem(kit::ResourceReader& reader, const LoadSkin& load) {
  std::string text;
  if (reader.ReadFile(kit::Skin::ThemePath("global.xml"), text)) {
    kit::GlobalResources global;
    std::string error;
    if (!global.Parse(text, kit::Skin::ThemePath("global.xml"), error)) return error;
  }
  load(&reader);
  for (const char* skin : kWindowSkins) {
    const kit::BuildResult built = kit::XmlBuilder({}, kit::ErrorReport::kSilent).BuildWindow(skin);
    if (!built.root) return built.error;
  }
  return {};
}

void SelectAndOpenPackage(const LoadSkin& load) {
  PackageHold& hold = Hold();
  core::LauncherCore& core = core::LauncherCore::Instance();
  // The old package is closed first, so its copy may be overwritten.
  core.User().themeReader = nullptr;
  hold.theme.reset();
  hold.package = kit::SelectedPackage();
  hold.package = kit::SelectPackage(".", platform::UpdateFolder());
  std::string refused = hold.package.refused;
  bool loaded = false;
  if (hold.package.source == kit::PackageSource::kBesideLauncher) {
    refused = BuildProblem(*hold.package.reader, load);
    loaded = refused.empty();
  }
  if (!refused.empty()) {
    std::replace(refused.begin(), refused.end(), '\n', ' ');
    std::fprintf(stderr,
                 "launcher.exe: resources.zip cannot serve as the skin package (%s); the "
                 "built-in package serves instead\n",
                 refused.c_str());
    hold.package = kit::SelectBuiltInPackage(".");
  }
  if (!loaded) load(hold.package.reader.get());
  hold.theme =
      std::make_unique<kit::SubfolderReader>(*hold.package.reader, "resources/themes/default");
  core.User().themeReader = hold.theme.get();
}

void SetUpFonts(const std::optional<std::string>& renderOverride) {
  const std::string folder = platform::FontFolder();
  const auto path = [&folder](const char* file) { return util::JoinPath(folder, file); };
  // One missing file turns this false for the whole set; the paths are passed to Apply either way.
  bool allInstalled = true;
  for (const platform::FontRow& row : platform::kFontTable)
    allInstalled = allInstalled && util::IsFile(path(row.file));
  kit::FontSetup::Current().Apply(
      allInstalled,
      {path(platform::kFontTable[2].file),
       path(platform::kFontTable[3].file),
       {path(platform::kFontTable[0].file), path(platform::kFontTable[1].file)}},
      renderOverride);
}

// Qt ends the process on a platform it cannot open; this says why in the player's words.
QtMessageHandler previousHandler = nullptr;
std::atomic<bool> applicationReady{false};

void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Once the application stands, a fatal message goes to the previous handler like any other.
  if (type == QtFatalMsg && !applicationReady) {
    std::fputs(kNoDisplayMessage, stderr);
    std::_Exit(kExitNoDisplay);
  }
  if (previousHandler) previousHandler(type, context, text);
}

// A platform such as "offscreen" in QT_QPA_PLATFORM needs no display variable; an unset variable,
// "xcb" or "wayland-egl" needs a non-empty DISPLAY or WAYLAND_DISPLAY.
bool DisplayNamed() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string name = platform ? platform : "";
  if (!name.empty() && name.rfind("xcb", 0) != 0 && name.rfind("wayland", 0) != 0) return true;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display && *display) || (wayland && *wayland);
}

class ApplicationLoop : public kit::QtMessageLoop {
 public:
  ApplicationLoop() {
    static int argc = 1;
    static char name[] = "launcher.exe";
    static char* argv[] = {name, nullptr};
    // The browser engine draws through OpenGL contexts shared with the application's, which
    // exist only when asked for before the application is made. The sharing costs start-up
    // time, so only where the browser library is there to use it.
    if (kit::BrowserSupport::LibraryPresent())
      QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app_ = std::make_unique<QApplication>(argc, argv);
    applicationReady = true;
    // The main window's close ends the loop; hidden windows must not.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  ~ApplicationLoop() override {
    // The browser's views and runtime, images and fonts are Qt objects: they go before the
    // application does.
    kit::BrowserSupport::Shutdown();
    core::LauncherCore::Instance().User().themeReader = nullptr;
    kit::Skin::Current().Reset();
    Hold() = PackageHold();
    app_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
};

}  // namespace

std::unique_ptr<kit::MessageLoop> MakeUiLoop() {
  if (!DisplayNamed()) {
    std::fputs(kNoDisplayMessage, stderr);
    return nullptr;
  }
  // Installed before the QApplication is constructed, because the fatal message comes from its
  // constructor.
  previousHandler = qInstallMessageHandler(MessageHandler);
  return std::make_unique<ApplicationLoop>();
}

void InstallLanguageHook() {
  core::LauncherCore::Instance().Hooks().languageTable = [](const std::string& key) {
    const auto table = std::atomic_load(&sharedTable);
    return table ? table->Text(key) : std::string();
  };
}

std::unique_ptr<kit::MessageTarget> OpenMainWindow(std::function<void()> quit,
                                                   std::optional<std::string> renderOverride) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  const std::string language = core.User().userSettings.languageCode;
  SelectAndOpenPackage(
      [&language](kit::ResourceReader* reader) { kit::Skin::Current().Start(reader, language); });
  kit::UseQtTranslation(core.User().userSettings.languageCode);
  PublishLanguageTable();
  if (!core.Hooks().languageTable) InstallLanguageHook();
  SetUpFonts(renderOverride);
  core.ReloadCommonConfig();
  core.Hooks().reloadSkinPackage = [] { ReloadSkinPackage(); };
  auto form = MainForm::Open(std::move(quit));
  if (!form) std::fputs("launcher.exe: the main window could not be built from its skin\n", stderr);
  return form;
}

void ReloadSkinPackage() {
  SelectAndOpenPackage([](kit::ResourceReader* reader) { kit::Skin::Current().Reload(reader); });
  PublishLanguageTable();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (kit::WindowBase* window = kit::WindowBase::FromObject(widget)) {
      window->ScheduleLayout();
      window->update();
    }
  }
}

}  // namespace ui
