// Qt's own texts (the folder dialog, the edit menus of text fields) in the launcher's
// language, from the tables Qt installs: "qtbase_<code>.qm" in Qt's translations folder, named
// with the launcher's own codes ("zh_TW", "pt_BR", "ja"). Qt has none for some languages
// (Vietnamese, Indonesian, Thai, Malay) and leaves some texts out of others: there the
// launcher's own words for the texts it gives stand in, and what remains stays English.
// UI thread only.
#pragma once

#include <string>
#include <vector>

namespace kit {

// One of Qt's English texts, by the context Qt translates it in, and what to say instead.
struct QtText {
  std::string context;  // "QFileDialog", "QFileSystemModel"
  std::string source;   // Qt's English text, "&Choose"
  std::string text;     // empty keeps Qt's English
  bool operator==(const QtText&) const = default;
};

// Installs Qt's table for `languageCode` in place of the one installed before, and `ownTexts`
// below it: Qt's table says what it has, the launcher's words the rest (English takes none).
// Asking again for what is installed changes nothing. Qt's layout direction stays left to
// right whatever a table says: the kit lays its windows out itself.
// Returns whether Qt speaks the language: English, or Qt has a table for it.
bool UseQtTranslation(const std::string& languageCode, const std::vector<QtText>& ownTexts = {});

}  // namespace kit
