#pragma once
// The logo: the wordmark "VANTORA" and its language variants, which add the game's name in
// the language's script beneath the same mark.

#include <QString>
#include <string>

namespace skinart {

class ArtWriter;

// Font families found in the CJK collections, one per script variant.
struct LogoFonts {
  QString latin;  // the wordmark and the Latin name
  QString japanese;
  QString simplifiedChinese;
  QString traditionalChinese;
};

// Loads the two font collections and picks the families; prints what is missing.
bool LoadLogoFonts(const std::string& boldFile, const std::string& regularFile, LogoFonts& fonts);

// Writes main/img_logo.png and img_logo_{en,ja,zh_CN,zh_TW}.png, each at 1x and 2x; the
// variants take the game's name from the language tables in `languageFolder`. False when a
// table lacks it.
bool WriteLogos(ArtWriter& writer, const LogoFonts& fonts, const std::string& languageFolder);

}  // namespace skinart
