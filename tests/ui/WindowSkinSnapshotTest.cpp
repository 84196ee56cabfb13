// What a player sees first: every window's shipped skin, built from the skin package the
// launcher embeds, rendered off screen and compared with a committed reference within a
// tolerance. References are kept at a quarter of the window's size: enough to see a control
// missing, moved or drawn wrong, small enough to keep in the repository. Run with
// KIT_UPDATE_REFERENCES=1 to write them again after an intended change, and look at them.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/FontSetup.h"
#include "kit/KitTestSupport.h"
#include "kit/Package.h"
#include "kit/Skin.h"
#include "kit/WindowBase.h"

namespace {

class SkinWindow : public kit::WindowBase {
 public:
  SkinWindow(std::string folder, std::string file)
      : folder_(std::move(folder)), file_(std::move(file)) {
    SetDeleteOnClose(false);
  }
  std::string GetWindowClassName() const override { return "SkinSnapshot"; }
  std::string GetSkinFolder() const override { return folder_; }
  std::string GetSkinFile() const override { return file_; }

 private:
  std::string folder_, file_;
};

struct WindowCase {
  const char* name;
  const char* folder;
  const char* file;
  const char* language;
};

class WindowSkinSnapshotTest : public ::testing::TestWithParam<WindowCase> {
 protected:
  void SetUp() override {
    package_ = kit::Package::OpenFile(SKIN_PACKAGE);
    ASSERT_TRUE(package_) << SKIN_PACKAGE;
    kit_test::UseFixedFonts();
    kit::Skin::Current().Start(package_.get(), GetParam().language);
  }
  void TearDown() override { kit::Skin::Current().Reset(); }
  std::unique_ptr<kit::ResourceReader> package_;
};

TEST_P(WindowSkinSnapshotTest, MatchesReference) {
  const WindowCase& c = GetParam();
  // Dialogs are laid over the main window, whose size those with "expand" take.
  SkinWindow owner("main", "skin.xml");
  const bool isMain = std::string(c.folder) == "main" && std::string(c.file) == "skin.xml";
  if (!isMain) {
    ASSERT_TRUE(owner.Create(nullptr, "SkinSnapshotOwner"));
  }
  SkinWindow window(c.folder, c.file);
  ASSERT_TRUE(window.Create(isMain ? nullptr : &owner, "SkinSnapshot"))
      << c.folder << "/" << c.file;
  const QImage full = window.RenderToImage(1).convertToFormat(QImage::Format_ARGB32);
  const QImage image =
      full.scaled(full.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const std::string reference = std::string(SOURCE_DIR) + "/tests/ui/reference/" + c.name + ".png";
  if (std::getenv("KIT_UPDATE_REFERENCES")) {
    ASSERT_TRUE(image.save(QString::fromStdString(reference), "PNG"));
    GTEST_SKIP() << "reference written: " << reference;
  }
  QImage expected(QString::fromStdString(reference));
  ASSERT_FALSE(expected.isNull()) << "no reference " << reference;
  expected = expected.convertToFormat(QImage::Format_ARGB32);
  const double share = kit_test::DifferentShare(image, expected, 48);
  if (share > 0.02) full.save(QString::fromStdString(std::string(c.name) + "-actual.png"), "PNG");
  EXPECT_LE(share, 0.02) << "differs from " << reference;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowSkinSnapshotTest,
    ::testing::Values(WindowCase{"main_en", "main", "skin.xml", "en"},
                      WindowCase{"main_zh_TW", "main", "skin.xml", "zh_TW"},
                      WindowCase{"main_ar", "main", "skin.xml", "ar"},
                      WindowCase{"setting_en", "setting", "skin.xml", "en"},
                      WindowCase{"msgbox_en", "msgbox", "skin.xml", "en"},
                      WindowCase{"optionsbox_en", "optionsbox", "skin.xml", "en"},
                      WindowCase{"predlc_en", "predlc", "skin.xml", "en"},
                      WindowCase{"predlc_popup_en", "predlc", "popup_skin.xml", "en"},
                      WindowCase{"setup_zh_TW", "setup", "skin.xml", "zh_TW"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
