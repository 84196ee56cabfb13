// render-skin --package <resources.zip | resources folder> --window <folder/skin.xml>
//             [--lang <code>] [--scale 1|2] --out <file.png>
//             [--owner <folder/skin.xml>]
//             [--font-regular <file>] [--font-bold <file>] [--font <file>]...
// Renders one window skin off screen the way the launcher draws it: global.xml, the language
// table of the code and the fonts (the given files, else the system's CJK faces) are loaded,
// the window is built and painted into a PNG. Dialogs are built over an owner window
// (default "main/skin.xml"), whose size those with the "expand" attribute take. Exit code 0 on
// success, 1 when the skin does not build or the image cannot be written, 2 on bad arguments.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "kit/FontSetup.h"
#include "kit/Package.h"
#include "kit/Skin.h"
#include "kit/WindowBase.h"
#include "util/FileOps.h"

namespace {

constexpr const char* kUsage =
    "usage: render-skin --package <zip|folder> --window <folder/skin.xml> [--lang en] "
    "[--scale 1|2] --out <file.png> [--font-regular f] [--font-bold f] [--font f]...\n";

// The skin's window as the launcher would open it, under a neutral class name.
class SkinWindow : public kit::WindowBase {
 public:
  SkinWindow(std::string folder, std::string file)
      : folder_(std::move(folder)), file_(std::move(file)) {
    SetDeleteOnClose(false);
  }
  std::string GetWindowClassName() const override { return "RenderSkin"; }
  std::string GetSkinFolder() const override { return folder_; }
  std::string GetSkinFile() const override { return file_; }

 private:
  std::string folder_, file_;
};

std::unique_ptr<kit::ResourceReader> OpenPackage(const std::string& path) {
  if (util::IsFile(path)) {
    auto package = kit::Package::OpenFile(path);
    if (!package) std::fprintf(stderr, "render-skin: %s is not a zip archive\n", path.c_str());
    return package;
  }
  // A folder: either the "resources" folder itself or the one holding it.
  std::string root = path;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (!util::IsFolder(root + "/resources")) {
    const auto slash = root.rfind('/');
    root = slash == std::string::npos ? "." : root.substr(0, slash);
  }
  return std::make_unique<kit::FolderResourceReader>(root);
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options{
      {"--lang", "en"}, {"--scale", "1"}, {"--owner", "main/skin.xml"}};
  kit::FontFiles fonts{
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
      {"/usr/share/fonts/truetype/tlwg/Loma.ttf", "/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf"}};
  bool ownFonts = false;
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    if (i + 1 >= argc || key.rfind("--", 0) != 0) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    const std::string value = argv[++i];
    if (key == "--font-regular" || key == "--font-bold" || key == "--font") {
      if (!ownFonts) fonts = {};
      ownFonts = true;
      if (key == "--font-regular")
        fonts.regular = value;
      else if (key == "--font-bold")
        fonts.bold = value;
      else
        fonts.others.push_back(value);
    } else {
      options[key] = value;
    }
  }
  const std::string window = options["--window"];
  const auto slash = window.rfind('/');
  if (options["--package"].empty() || options["--out"].empty() || slash == std::string::npos ||
      (options["--scale"] != "1" && options["--scale"] != "2")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  kit::FontSetup::Current().Apply(true, fonts, std::nullopt);

  auto reader = OpenPackage(options["--package"]);
  if (!reader) return 1;
  kit::Skin::Current().Start(reader.get(), options["--lang"]);
  std::unique_ptr<SkinWindow> owner;
  const std::string ownerSkin = options["--owner"];
  const auto ownerSlash = ownerSkin.rfind('/');
  if (ownerSkin != window && ownerSlash != std::string::npos) {
    owner = std::make_unique<SkinWindow>(ownerSkin.substr(0, ownerSlash),
                                         ownerSkin.substr(ownerSlash + 1));
    if (!owner->Create(nullptr, "RenderSkinOwner")) owner.reset();
  }
  SkinWindow skinWindow(window.substr(0, slash), window.substr(slash + 1));
  if (!skinWindow.Create(owner.get(), "RenderSkin")) return 1;
  const QImage image = skinWindow.RenderToImage(std::stod(options["--scale"]));
  if (!image.save(QString::fromStdString(options["--out"]), "PNG")) {
    std::fprintf(stderr, "render-skin: cannot write %s\n", options["--out"].c_str());
    return 1;
  }
  return 0;
}
