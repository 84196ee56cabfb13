/*
 * Registers font files with Qt and builds fonts from specs. Apply fills the family slots and the
 * antialiasing flag that MakeFont reads, so fonts made earlier do not change with it. Reset
 * empties the slots, after which the slot names give the fallback family.
 */
#include "kit/FontSetup.h"

#include <QFontDatabase>
#include <QStringList>

namespace kit {

namespace {

// The family a font file reports. A CJK collection holds one family per region; the
// simplified-Chinese one is the face the slots were designed for.
QString LoadFamily(const std::string& path) {
  if (path.empty()) return {};
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
  if (id < 0) return {};
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  for (const QString& family : families) {
    if (family.endsWith(QLatin1String(" SC"))) return family;
  }
  return families.isEmpty() ? QString() : families.first();
}

}  // namespace

FontSetup& FontSetup::Current() {
  static FontSetup setup;
  return setup;
}

void FontSetup::Reset() {
  slots_ = {};
  antialias_ = false;
}

void FontSetup::Apply(bool allInstalled, const FontFiles& files,
                      const std::optional<std::string>& renderOverride) {
  // An incomplete set changes nothing: earlier slots stay.
  if (!allInstalled) return;
  const QString regular = LoadFamily(files.regular);
  const QString bold = LoadFamily(files.bold);
  // Only the registration with Qt matters here, so the returned family is dropped.
  for (const auto& other : files.others) LoadFamily(other);
  // Three slots for "system", then three for "button", each as plain, bold, italic. Italic reuses
  // the regular family.
  slots_ = {regular, bold, regular, regular, bold, regular};
  antialias_ = !renderOverride || *renderOverride == "text_anti_alias" || *renderOverride == "taa";
}

QFont FontSetup::MakeFont(const FontSpec& wanted) const {
  QString family = QString::fromStdString(wanted.name);
  if (wanted.name == "system" || wanted.name == "button") {
    const int base = wanted.name == "system" ? 0 : 3;
    // Bold wins over italic: a bold italic "button" reads slot 3 + 1 = 4, and setItalic below
    // still slants it.
    const int offset = wanted.bold ? 1 : wanted.italic ? 2 : 0;
    family = slots_[base + offset];
    if (family.isEmpty()) family = QLatin1String(kFallbackFamily);
  }
  QFont font(family);
  font.setPixelSize(wanted.size);
  font.setBold(wanted.bold);
  font.setItalic(wanted.italic);
  font.setUnderline(wanted.underline);
  font.setStyleStrategy(antialias_ ? QFont::PreferAntialias : QFont::NoAntialias);
  return font;
}

}  // namespace kit
