#include "kit/QtTranslation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kit {

namespace {

// The launcher's words for some of Qt's texts.
class OwnTable : public QTranslator {
 public:
  explicit OwnTable(const std::vector<QtText>& texts) {
    for (const QtText& text : texts)
      if (!text.text.empty())
        texts_[{text.context, text.source}] = QString::fromStdString(text.text);
  }
  bool isEmpty() const override { return texts_.empty(); }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (!context || !source) return {};
    const auto found = texts_.find({context, source});
    return found == texts_.end() ? QString() : found->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, QString> texts_;
};

struct Installed {
  bool started = false;
  std::string languageCode;
  std::vector<QtText> ownTexts;
  std::unique_ptr<QTranslator> qtTable;  // null where Qt has no table
  std::unique_ptr<OwnTable> ownTable;    // null without texts, and in English
};

Installed& Current() {
  static Installed installed;
  return installed;
}

std::unique_ptr<QTranslator> LoadQtTable(const std::string& languageCode) {
  if (languageCode.empty() || languageCode == "en") return nullptr;
  const QString path = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_" +
                       QString::fromStdString(languageCode) + ".qm";
  auto table = std::make_unique<QTranslator>();
  if (!QFileInfo(path).isFile() || !table->load(path)) return nullptr;
  return table;
}

}  // namespace

bool UseQtTranslation(const std::string& languageCode, const std::vector<QtText>& ownTexts) {
  Installed& installed = Current();
  const bool english = languageCode == "en";
  if (installed.started && installed.languageCode == languageCode && installed.ownTexts == ownTexts)
    return english || installed.qtTable;
  // Set, not derived: a table of the direction "RTL" would otherwise turn every Qt window
  // around once installed.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  // A translator leaves the application as it is destroyed.
  if (!installed.started || installed.languageCode != languageCode) {
    installed.qtTable.reset();
    installed.qtTable = LoadQtTable(languageCode);
  } else if (installed.qtTable) {
    QCoreApplication::removeTranslator(installed.qtTable.get());
  }
  installed.ownTable.reset();
  installed.started = true;
  installed.languageCode = languageCode;
  installed.ownTexts = ownTexts;
  // The last installed is asked first: Qt's table goes in after the launcher's words.
  if (!english && !ownTexts.empty()) {
    installed.ownTable = std::make_unique<OwnTable>(ownTexts);
    QCoreApplication::installTranslator(installed.ownTable.get());
  }
  if (installed.qtTable) QCoreApplication::installTranslator(installed.qtTable.get());
  return english || installed.qtTable;
}

}  // namespace kit
