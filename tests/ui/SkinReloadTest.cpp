// The skin package replaced under the open main window, as a launcher update replaces
// "resources.zip": the core's reload hook, connected by the start-up, reads the new package and
// the window shows its texts and images at once; the package read before is closed; a new
// package that does not build gives way to the built-in one. Off screen.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "kit/PackageSelection.h"
#include "kit/TestZip.h"
#include "platform/Resources.h"
#include "ui/KitStartup.h"
#include "ui/UiTestSupport.h"
#include "util/FileOps.h"

namespace {

using ui_test::TextOf;

// Every entry of the zip archive at `path`.
std::map<std::string, std::string> ReadZip(const std::string& path) {
  std::map<std::string, std::string> entries;
  int error = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    if (zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
      zip_fread(file, bytes.data(), stat.size);
      zip_fclose(file);
    }
    entries[stat.name] = std::move(bytes);
  }
  zip_close(archive);
  return entries;
}

std::string SolidPng(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// How many open files of this process are `name` (or were, before it was replaced).
int OpenCopies(const std::string& name) {
  int count = 0;
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return -1;
  while (dirent* entry = ::readdir(folder)) {
    char target[4096] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string path(target, static_cast<std::size_t>(length));
    if (path.find("/" + name) != std::string::npos) ++count;
  }
  ::closedir(folder);
  return count;
}

// The shipped package with another text for one key of the English table and another picture
// for the action button, written as "resources.zip" beside the launcher.
void WritePackage(const std::map<std::string, std::string>& shipped, const std::string& key,
                  const std::string& text, QColor button) {
  std::map<std::string, std::string> entries = shipped;
  std::string& table = entries.at("resources/lang/en.ini");
  const std::size_t line = table.find("\n" + key + " ");
  ASSERT_NE(line, std::string::npos);
  const std::size_t end = table.find('\n', line + 1);
  table.replace(line + 1, end - line - 1, key + " = " + text);
  bool replaced = false;
  for (auto& [path, bytes] : entries) {
    if (path.size() > 32 && path.ends_with("/img_btn_yellow_262x94_normal.png")) {
      const QImage shippedImage = QImage::fromData(QByteArray::fromStdString(bytes), "PNG");
      bytes = SolidPng(shippedImage.size(), button);
      replaced = true;
    }
  }
  ASSERT_TRUE(replaced);
  ASSERT_TRUE(kit_test::WriteZip("resources.zip", entries, true));
}

// The main window as the start-up opens it, the pipeline at its ready state (the action button
// reads "START"); null when it could not be opened.
std::unique_ptr<kit::MessageTarget> OpenAtReadyState(ui_test::LauncherScope& scope) {
  std::unique_ptr<kit::MessageTarget> opened = ui::OpenMainWindow([] {}, std::nullopt);
  if (!opened) return opened;
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.Publish().currentKind = core::kEnterGame;
  core.Publish().currentMode = core::kGameMode;
  opened->HandleMessage(core::WM_STATE_CHANGED, 0, 0);
  scope.Settle();
  return opened;
}

TEST(SkinReloadTest, OpenMainWindowShowsTheNewPackagesTextAndImage) {
  ui_test::LauncherScope scope("en");
  scope.InstallGame(true);
  const std::map<std::string, std::string> shipped = ReadZip(SKIN_PACKAGE);
  ASSERT_FALSE(shipped.empty()) << SKIN_PACKAGE;
  // The launcher as it starts with the shipped package beside it.
  ASSERT_TRUE(util::CopyFileOver(SKIN_PACKAGE, "resources.zip"));
  std::unique_ptr<kit::MessageTarget> opened = OpenAtReadyState(scope);
  auto* main = dynamic_cast<ui::MainForm*>(opened.get());
  ASSERT_TRUE(main);
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_EQ(TextOf(*main, "btn_game"), "START");
  ASSERT_TRUE(core.Hooks().reloadSkinPackage);
  const int openBefore = OpenCopies("tmp_resources.zip");

  // The button's picture sampled beside its text.
  const auto buttonColour = [main] {
    main->LayoutNow();
    const QRect button = main->FindControl("btn_game")->rect();
    return main->RenderToImage(1).pixelColor(button.left() + 8, button.center().y());
  };
  ASSERT_NE(buttonColour(), QColor(Qt::magenta));

  struct Replacement {
    const char* text;
    QColor colour;
  };
  for (const Replacement& next :
       {Replacement{"PLAY NOW", Qt::magenta}, Replacement{"PLAY AGAIN", Qt::cyan}}) {
    SCOPED_TRACE(next.text);
    WritePackage(shipped, "STRING_START_GAME", next.text, next.colour);
    core.Hooks().reloadSkinPackage();
    scope.Settle();
    EXPECT_EQ(TextOf(*main, "btn_game"), next.text);
    EXPECT_EQ(buttonColour(), next.colour);
    // The package read before is closed: only the new copy stays open.
    EXPECT_EQ(OpenCopies("tmp_resources.zip"), openBefore);
  }
  main->HandleMessage(core::WM_EXIT_LAUNCHER, 0, 0);
}

// An update that brings a package whose main skin is cut short: the reload says so once and the
// window goes on with the package built into the executable.
TEST(SkinReloadTest, APackageThatDoesNotBuildGivesWayToTheBuiltInOne) {
  ui_test::LauncherScope scope("en");
  scope.InstallGame(true);
  std::string builtIn;
  ASSERT_TRUE(util::ReadWholeFile(SKIN_PACKAGE, builtIn));
  platform::RegisterResource(
      kit::kBuiltInPackageType, kit::kBuiltInPackageNumber,
      {reinterpret_cast<const unsigned char*>(builtIn.data()), builtIn.size()});
  std::map<std::string, std::string> entries = ReadZip(SKIN_PACKAGE);
  WritePackage(entries, "STRING_START_GAME", "PLAY NOW", Qt::magenta);
  std::unique_ptr<kit::MessageTarget> opened = OpenAtReadyState(scope);
  auto* main = dynamic_cast<ui::MainForm*>(opened.get());
  ASSERT_TRUE(main);
  core::LauncherCore& core = core::LauncherCore::Instance();
  ASSERT_EQ(TextOf(*main, "btn_game"), "PLAY NOW");

  std::string& skin = entries.at("resources/themes/default/main/skin.xml");
  skin.resize(skin.size() / 2);
  std::string& table = entries.at("resources/lang/en.ini");
  table += "\nSTRING_START_GAME = BROKEN\n";
  ASSERT_TRUE(kit_test::WriteZip("resources.zip", entries, true));
  testing::internal::CaptureStderr();
  core.Hooks().reloadSkinPackage();
  scope.Settle();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(TextOf(*main, "btn_game"), "START");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_NE(printed.find("resources.zip cannot serve"), std::string::npos) << printed;
  main->HandleMessage(core::WM_EXIT_LAUNCHER, 0, 0);
  platform::UnregisterResource(kit::kBuiltInPackageType, kit::kBuiltInPackageNumber);
}

}  // namespace
