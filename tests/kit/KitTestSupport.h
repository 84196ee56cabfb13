// Support for kit tests: a skin package held in memory, a window built from skin text, and
// input sent as real Qt events at a control's centre (so the window's own event path runs).
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/WindowBase.h"
#include "resource/ResourceReader.h"

namespace kit_test {

using Files = std::map<std::string, std::string>;

// A PNG of one colour, as a skin file's bytes.
std::string Png(QSize size, QColor color);

// Files by their path in the package ("resources/themes/default/main/skin.xml").
class MemoryReader : public kit::ResourceReader {
 public:
  std::map<std::string, std::string> files;
  bool ReadFile(const std::string& path, std::string& bytes) override;
};

// A small global.xml: fonts "system_12", "system_bold_16", colours "white", "black", "red",
// "textdefaultcolor", classes "btn" (a 40x20 button).
extern const char* const kTestGlobalXml;

// Starts the kit's Skin on a memory package (global.xml above plus `files` below the theme
// folder, and an English table) and resets it afterwards.
class SkinScope {
 public:
  explicit SkinScope(std::map<std::string, std::string> themeFiles = {},
                     const std::string& languageTable = "");
  ~SkinScope();
  MemoryReader reader;
};

// A window whose hooks record what reached them.
class TestWindow : public kit::WindowBase {
 public:
  explicit TestWindow(std::string className = "TestWindow", std::string folder = "test",
                      std::string file = "skin.xml");
  std::string GetWindowClassName() const override { return className_; }
  std::string GetSkinFolder() const override { return folder_; }
  std::string GetSkinFile() const override { return file_; }
  void InitWindow() override { ++initCount; }
  bool OnCloseRequest() override;
  bool OnKeyDown(int virtualKey) override;

  int initCount = 0;
  std::vector<int> keys;
  int closeRequests = 0;
  bool refuseClose = false;

 private:
  std::string className_, folder_, file_;
};

// Builds a window from skin text (its own folder "test/"); fails the test when it cannot.
std::unique_ptr<TestWindow> MakeWindow(const std::string& skinXml,
                                       const std::string& className = "TestWindow");

// Input, delivered through QCoreApplication::sendEvent.
void MoveTo(kit::WindowBase& window, QPoint point);
void Click(kit::WindowBase& window, QPoint point);
// Clicks the centre of the named control; false when there is no such visible control.
bool ClickControl(kit::WindowBase& window, const std::string& name);
void PressKey(kit::WindowBase& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = QString());
void Type(kit::WindowBase& window, const QString& text);
bool SavePng(const QImage& image, const std::string& path);

// Share of pixels whose channels differ by more than `tolerance` (1 when the sizes differ):
// snapshots are compared with their references this way, since font rasterisers differ
// slightly between machines.
double DifferentShare(const QImage& a, const QImage& b, int tolerance);

// Pictures compared with references draw with fixed faces (the DejaVu Sans files), antialiasing
// off: what a machine's font configuration picks for "sans-serif" varies with the fonts that
// happen to be installed. Characters DejaVu lacks still fall back to the system's faces.
void UseFixedFonts();

}  // namespace kit_test

namespace kit_test {

// What Qt's folder dialog showed, read off the dialog object while it ran.
struct SeenFolderDialog {
  bool opened = false;
  QString title;
  QString directory;  // the folder it opened at
  QString lookIn, folderName, fileType, accept, reject;
  QString nameColumn;    // the heading of the list's first column
  QString folderKind;    // what the list's type column says of a folder
  QString fileTypeItem;  // the item of the type combo
  Qt::LayoutDirection direction = Qt::LeftToRight;
  Qt::WindowModality modality = Qt::NonModal;
  QWidget* parent = nullptr;
};

// Runs Qt's events until the folder dialog showed among the top-level widgets, was read and
// answered (accepted with the folder `choose`, or rejected when `choose` is empty) and is gone;
// or until `stop` says so; 10 s at most.
SeenFolderDialog AnswerFolderDialog(const QString& choose = {},
                                    const std::function<bool()>& stop = nullptr);

}  // namespace kit_test
