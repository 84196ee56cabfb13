/*
 * Holds the skin state that windows draw from and fills it through one borrowed reader. Start
 * records the language and goes through Reload, which empties the caches, reads the definitions
 * and text tables again and then has open windows lay out anew. Images and parsed documents are
 * loaded on first request and kept until the next Reload or Reset. Theme reads go through
 * ReadThemeFile, which puts the theme root before the path, so callers pass theme-relative paths.
 */
#include "kit/Skin.h"

#include <QApplication>
#include <QImage>
#include <pugixml.hpp>

#include "kit/FontSetup.h"
#include "kit/Package.h"
#include "kit/PackageSelection.h"
#include "kit/WindowBase.h"
#include "kit/XmlErrors.h"
#include "platform/Resources.h"
#include "resource/PackagePath.h"

namespace kit {

namespace {

constexpr const char* kThemeRoot = "resources/themes/default/";
constexpr const char* kLanguageRoot = "resources/lang/";

// "a/b.png" with `suffix` before the extension of the file name.
std::string WithSuffix(const std::string& path, const std::string& suffix) {
  const auto slash = path.rfind('/');
  const auto dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot == std::string::npos) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

// Reads "resources/lang/<code>.ini" of `reader` into `table`: from disk line by line, from a
// package as a whole.
void LoadTable(ResourceReader& reader, const std::string& code, LanguageTable& table) {
  // Cleared first, so a language without a file ends with an empty table, not the previous
  // language's texts.
  table.Clear();
  const std::string path = std::string(kLanguageRoot) + code + ".ini";
  std::string bytes;
  if (auto* folder = dynamic_cast<FolderResourceReader*>(&reader)) {
    table.LoadFromFile(folder->root() + "/" + path);
  } else if (reader.ReadFile(path, bytes)) {
    table.LoadFromPackageBytes(bytes);
  }
}

}  // namespace

Skin& Skin::Current() {
  static Skin skin;
  return skin;
}

void Skin::Start(ResourceReader* reader, const std::string& languageCode) {
  languageCode_ = languageCode;
  Reload(reader);
}

// The reader is borrowed and used by later lookups, so it must live until another Reload or Reset
// replaces it. The caches are emptied before windows are scheduled, so their next paint cannot
// pick up old images.
void Skin::Reload(ResourceReader* reader) {
  reader_ = reader;
  images_.clear();
  documents_.clear();
  LoadGlobalAndLanguage();
  // Open windows lay out and paint again with the new texts, fonts and images.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (WindowBase* window = WindowBase::FromObject(widget)) window->ScheduleLayout();
  }
}

void Skin::Reset() {
  reader_ = nullptr;
  languageCode_.clear();
  global_.Clear();
  language_.Clear();
  english_.Clear();
  builtInEnglish_.Clear();
  images_.clear();
  documents_.clear();
}

std::string Skin::Text(const std::string& key) const {
  std::string text = language_.Text(key);
  if (text.empty()) text = english_.Text(key);
  if (text.empty()) text = builtInEnglish_.Text(key);
  return text;
}

void Skin::LoadGlobalAndLanguage() {
  global_.Clear();
  language_.Clear();
  english_.Clear();
  builtInEnglish_.Clear();
  // Comes before the reader check, so the built-in English texts are there even with a null
  // reader.
  if (const auto builtIn = platform::FindResource(kBuiltInPackageType, kBuiltInPackageNumber)) {
    if (auto package = Package::OpenMemory(builtIn->data, builtIn->size))
      LoadTable(*package, "en", builtInEnglish_);
  }
  if (!reader_) return;
  std::string bytes;
  if (ReadThemeFile("global.xml", bytes)) {
    std::string error;
    // Parse can succeed and still leave a message, so either sign is reported; loading then goes
    // on with the language tables.
    if (!global_.Parse(bytes, ThemePath("global.xml"), error) || !error.empty())
      ReportSkinError(error);
  }
  LoadTable(*reader_, languageCode_, language_);
  // With "en" chosen, language_ already holds this table and english_ stays empty.
  if (languageCode_ != "en") LoadTable(*reader_, "en", english_);
}

std::string Skin::ThemePath(const std::string& path) { return kThemeRoot + path; }

bool Skin::ReadThemeFile(const std::string& path, std::string& bytes) const {
  return reader_ && reader_->ReadFile(ThemePath(path), bytes);
}

bool Skin::HasThemeFile(const std::string& path) const {
  return reader_ && reader_->Contains(ThemePath(path));
}

std::string Skin::ResolveImagePath(const std::string& folder, const std::string& file) {
  return NormalizePackagePath(folder + file).value_or("");
}

QPixmap Skin::Image(const std::string& themePath, qreal devicePixelRatio, bool adaptLanguage) {
  if (themePath.empty()) return {};
  std::string base = themePath;
  if (adaptLanguage && !languageCode_.empty()) {
    const std::string variant = WithSuffix(themePath, "_" + languageCode_);
    if (HasThemeFile(variant)) base = variant;
  }
  // Above 1.25 the 1x art would be magnified visibly: the 2x art drawn smaller looks sharper.
  const bool wantDouble = devicePixelRatio > 1.25;
  // Ratios 1.5 and 2 share one entry, while 1 and 1.25 use the plain key.
  const std::string key = base + (wantDouble ? "@2x" : "");
  if (const auto found = images_.find(key); found != images_.end()) return found->second;
  QPixmap pixmap;
  std::string bytes;
  if (wantDouble && ReadThemeFile(WithSuffix(base, "@2x"), bytes)) {
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
    image.setDevicePixelRatio(2);
    pixmap = QPixmap::fromImage(image);
  }
  // Also reached when the 2x file exists but does not decode; the pixmap then keeps ratio 1.
  if (pixmap.isNull() && ReadThemeFile(base, bytes)) {
    pixmap = QPixmap::fromImage(QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                                 static_cast<int>(bytes.size())));
  }
  // A null pixmap is stored too, so a missing image is not searched for again until the cache is
  // cleared.
  images_[key] = pixmap;
  return pixmap;
}

std::optional<QColor> Skin::Color(const std::string& nameOrLiteral) const {
  const auto argb = global_.Color(nameOrLiteral);
  if (!argb) return std::nullopt;
  // fromRgba keeps the alpha, which the QColor constructor taking a QRgb would ignore.
  return QColor::fromRgba(*argb);
}

QFont Skin::Font(const std::string& id) const {
  return FontSetup::Current().MakeFont(global_.Font(id));
}

std::shared_ptr<const pugi::xml_document> Skin::CachedDocument(const std::string& themePath,
                                                               std::string& text,
                                                               std::string& error) {
  if (const auto found = documents_.find(themePath); found != documents_.end()) {
    text = found->second.text;
    return found->second.document;
  }
  if (!ReadThemeFile(themePath, text)) {
    error = "Failed to load xml file " + ThemePath(themePath);
    return nullptr;
  }
  auto document = std::make_shared<pugi::xml_document>();
  // load_buffer parses a private copy, leaving `text` intact for the error message and the cache.
  const auto parsed = document->load_buffer(text.data(), text.size());
  if (!parsed) {
    error = XmlParseError(ThemePath(themePath), text, parsed);
    return nullptr;
  }
  // Only a parsed file is stored, so a failed one is read again on the next call. Shared ownership
  // keeps a document valid for its holder after Reload clears the map.
  documents_[themePath] = {document, text};
  return document;
}

}  // namespace kit
