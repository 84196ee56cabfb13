// The kit's process-wide skin state: the reader of the package (or the disk tree), global.xml,
// the language table of the chosen language, decoded images and parsed component files.
// Started once with a language code; reloaded after the package changed. UI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <map>
#include <memory>
#include <string>

#include "kit/GlobalResources.h"
#include "kit/LanguageTable.h"
#include "resource/ResourceReader.h"

namespace pugi {
class xml_document;
}

namespace kit {

class Skin {
 public:
  static Skin& Current();

  // Reads global.xml of "resources/themes/default" and "resources/lang/<code>.ini" through
  // `reader` (which stays the caller's). A missing table leaves every text empty.
  void Start(ResourceReader* reader, const std::string& languageCode);
  // After a package change: drops global definitions, images, cached files and texts, and
  // reads them again through `reader`.
  void Reload(ResourceReader* reader);
  // Forgets everything. Tests only.
  void Reset();

  ResourceReader* reader() const { return reader_; }
  const std::string& languageCode() const { return languageCode_; }
  const GlobalResources& global() const { return global_; }
  const LanguageTable& language() const { return language_; }
  // The text of `key` in the chosen language. A key the table lacks, or leaves empty, shows
  // the English text of the package, else of the package built into the executable (an older
  // package beside the launcher lacks the newer keys); empty only when none has it.
  std::string Text(const std::string& key) const;

  // Files below "resources/themes/default/".
  bool ReadThemeFile(const std::string& path, std::string& bytes) const;
  bool HasThemeFile(const std::string& path) const;
  static std::string ThemePath(const std::string& path);

  // `file` relative to `folder` of the theme ("main/" and "../public/x.png"), as one
  // theme-relative path; empty when it would leave the theme.
  static std::string ResolveImagePath(const std::string& folder, const std::string& file);
  // The image for drawing at `devicePixelRatio` device pixels per logical one: "name@2x.png"
  // above 1.25 when the package has it (the pixmap then carries ratio 2). With `adaptLanguage`, the
  // variant "name_<code>.png" is preferred when it exists. Null pixmap when missing.
  QPixmap Image(const std::string& themePath, qreal devicePixelRatio, bool adaptLanguage = false);

  // A colour of global.xml or a literal.
  std::optional<QColor> Color(const std::string& nameOrLiteral) const;
  QFont Font(const std::string& id) const;

  // A parsed skin file, kept for later fills; null when missing or malformed (`error` then
  // says why).
  std::shared_ptr<const pugi::xml_document> CachedDocument(const std::string& themePath,
                                                           std::string& text, std::string& error);

 private:
  void LoadGlobalAndLanguage();

  ResourceReader* reader_ = nullptr;
  std::string languageCode_;
  GlobalResources global_;
  LanguageTable language_;
  LanguageTable english_;         // the package's English table, when another language is chosen
  LanguageTable builtInEnglish_;  // the English table of the executable's own package
  std::map<std::string, QPixmap> images_;
  struct CachedFile {
    std::shared_ptr<const pugi::xml_document> document;
    std::string text;
  };
  std::map<std::string, CachedFile> documents_;
};

}  // namespace kit
