// skin-art: draws every image the default skin names into a theme folder tree.
//
//   skin-art --out <theme folder> --lang <language tables> --cjk-bold <font file>
//            --cjk-regular <font file>
//
// The theme folder mirrors resources/themes/default of the skin package (main/, public/,
// menu/ ...). The fonts are the CJK faces the launcher embeds; the logo's wordmark and its
// language variants are set in them, the variants' names read from the language tables.
// The output is the same bytes on every run.

#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "ArtWriter.h"
#include "BackgroundArt.h"
#include "ButtonArt.h"
#include "ChromeArt.h"
#include "IconArt.h"
#include "LogoArt.h"

namespace {

struct Options {
  std::string out;
  std::string lang;
  std::string cjkBold;
  std::string cjkRegular;
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* key = argv[i];
    const char* value = argv[i + 1];
    if (std::strcmp(key, "--out") == 0)
      o.out = value;
    else if (std::strcmp(key, "--lang") == 0)
      o.lang = value;
    else if (std::strcmp(key, "--cjk-bold") == 0)
      o.cjkBold = value;
    else if (std::strcmp(key, "--cjk-regular") == 0)
      o.cjkRegular = value;
    else
      return false;
  }
  return (argc % 2) == 1 && !o.out.empty() && !o.lang.empty() && !o.cjkBold.empty() &&
         !o.cjkRegular.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: skin-art --out <theme folder> --lang <language tables> --cjk-bold <font> "
                 "--cjk-regular <font>\n");
    return 2;
  }
  // Fonts need a GUI application object; no display is used.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  skinart::LogoFonts fonts;
  if (!skinart::LoadLogoFonts(options.cjkBold, options.cjkRegular, fonts)) return 1;

  skinart::ArtWriter writer(options.out);
  if (!skinart::WriteLogos(writer, fonts, options.lang)) return 1;
  skinart::WriteBackground(writer);
  skinart::WriteButtons(writer);
  skinart::WriteIcons(writer);
  skinart::WriteChrome(writer);
  if (writer.failures() > 0) {
    std::fprintf(stderr, "skin-art: %d image(s) failed\n", writer.failures());
    return 1;
  }
  std::printf("skin-art: %d images written\n", writer.written());
  return 0;
}
