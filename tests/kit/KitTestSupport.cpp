/*
 * Gives the kit tests a skin served from memory, windows built from skin text, synthetic input and
 * a way to answer Qt's folder dialog. A test first creates a SkinScope, which fills a MemoryReader
 * and starts the process-wide Skin on it, then builds its window and sends events to it. The scope
 * has to outlive the windows, because its destructor resets that shared Skin. The input helpers
 * use sendEvent, so the window has handled an event by the time the helper returns.
 */
#include "kit/KitTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <cstdlib>

#include "kit/FontSetup.h"
#include "kit/Skin.h"
#include "resource/PackagePath.h"

namespace kit_test {

// The bytes are copied with their length, so the zero bytes inside a PNG survive in the
// std::string.
std::string Png(QSize size, QColor color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Layout tests count on these values: a button of class "btn" with its own width of 60 is expected
// to keep the height 20 given here.
const char* const kTestGlobalXml = R"(<?xml version="1.0" encoding="utf-8"?>
<Global>
  <Font id="system_12" name="system" size="12" default="true"/>
  <Font id="system_bold_16" name="system" size="16" bold="true"/>
  <TextColor name="white" value="#ffffffff"/>
  <TextColor name="black" value="#ff000000"/>
  <TextColor name="red" value="#ffff0000"/>
  <TextColor name="textdefaultcolor" value="#ff333333"/>
  <Class name="btn" width="40" height="20" bkcolor="red"/>
</Global>
)";

// Only the requested path is normalised, so the keys of `files` must already be in normalised form
// to be found. On failure `bytes` is left as it was.
bool MemoryReader::ReadFile(const std::string& path, std::string& bytes) {
  const auto normal = kit::NormalizePackagePath(path);
  if (!normal) return false;
  const auto found = files.find(*normal);
  if (found == files.end()) return false;
  bytes = found->second;
  return true;
}

// The files go in before Start, which is given the address of the member reader, so a scope must
// stay where it was constructed. A theme file with the same package path as the built-in
// global.xml replaces it, since it is stored later.
SkinScope::SkinScope(std::map<std::string, std::string> themeFiles,
                     const std::string& languageTable) {
  reader.files["resources/themes/default/global.xml"] = kTestGlobalXml;
  for (auto& [path, bytes] : themeFiles) reader.files[kit::Skin::ThemePath(path)] = bytes;
  reader.files["resources/lang/en.ini"] = languageTable;
  kit::Skin::Current().Start(&reader, "en");
}

SkinScope::~SkinScope() { kit::Skin::Current().Reset(); }

TestWindow::TestWindow(std::string className, std::string folder, std::string file)
    : className_(std::move(className)), folder_(std::move(folder)), file_(std::move(file)) {
  // Tests hold the window in a unique_ptr; a window that deleted itself on close would be deleted
  // a second time there.
  SetDeleteOnClose(false);
}

// Counts the request first, so a test sees it whichever answer `refuseClose` gives.
bool TestWindow::OnCloseRequest() {
  ++closeRequests;
  return refuseClose;
}

bool TestWindow::OnKeyDown(int virtualKey) {
  keys.push_back(virtualKey);
  return true;
}

// ADD_FAILURE marks the test as failed without leaving it, so callers still have to check for null
// before using the window.
std::unique_ptr<TestWindow> MakeWindow(const std::string& skinXml, const std::string& className) {
  auto window = std::make_unique<TestWindow>(className);
  if (!window->CreateFromText(nullptr, skinXml, "test/skin.xml")) {
    ADD_FAILURE() << "the skin did not build";
    return nullptr;
  }
  return window;
}

void MoveTo(kit::WindowBase& window, QPoint point) {
  QMouseEvent move(QEvent::MouseMove, QPointF(point), window.mapToGlobal(QPointF(point)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &move);
}

// The pointer is moved to the place first, as a real mouse would be, so the window sees a move
// there before the press.
void Click(kit::WindowBase& window, QPoint point) {
  MoveTo(window, point);
  const QPointF global = window.mapToGlobal(QPointF(point));
  // Qt reports in `buttons` the state after the event: the left button is held after the press,
  // and none is held after the release, though `button` names the left one in both.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), global, Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), global, Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &release);
}

bool ClickControl(kit::WindowBase& window, const std::string& name) {
  // Brings the control's rectangle up to date before it is tested and used as a target.
  window.LayoutNow();
  kit::Control* control = window.FindControl(name);
  if (!control || !control->visible() || control->rect().isEmpty()) return false;
  Click(window, window.ToWidget(control->rect()).center());  // where it is drawn
  return true;
}

// Both events go straight to the window object, whichever widget has the keyboard focus.
void PressKey(kit::WindowBase& window, int key, Qt::KeyboardModifiers modifiers,
              const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(&window, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(&window, &release);
}

// The UTF-16 unit doubles as the key code, which matches Qt's codes for digits and capitals; the
// character itself travels in the event's text.
void Type(kit::WindowBase& window, const QString& text) {
  for (QChar c : text) PressKey(window, c.unicode(), Qt::NoModifier, QString(c));
}

bool SavePng(const QImage& image, const std::string& path) {
  return image.save(QString::fromStdString(path), "PNG");
}

void UseFixedFonts() {
  const std::string folder = "/usr/share/fonts/truetype/dejavu/";
  kit::FontSetup::Current().Reset();
  kit::FontSetup::Current().Apply(
      true, kit::FontFiles{folder + "DejaVuSans.ttf", folder + "DejaVuSans-Bold.ttf", {}},
      std::string("no_anti_alias"));
}

// A pixel counts once however many of its channels differ, and a difference equal to the tolerance
// still passes. With 50 differing pixels in a 200x100 image the result is 50 / 20000 = 0.0025.
// Images of equal size must not be empty, since the count is divided by the area.
double DifferentShare(const QImage& a, const QImage& b, int tolerance) {
  if (a.size() != b.size()) return 1;
  int different = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
        ++different;
    }
  }
  return double(different) / (a.width() * a.height());
}

}  // namespace kit_test

namespace kit_test {

namespace {

// Looks for existence, not visibility: a hidden dialog object that is still alive counts too.
bool FolderDialogShown() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<QFileDialog*>(widget)) return true;
  return false;
}

}  // namespace

SeenFolderDialog AnswerFolderDialog(const QString& choose, const std::function<bool()>& stop) {
  SeenFolderDialog seen;
  const QDeadlineTimer deadline(10000);
  // The dialog runs its own loop inside ours: a timer reads and answers it from there.
  QTimer watch;
  watch.setInterval(10);
  // Runs on each tick until a visible file dialog turns up, and captures locals by reference;
  // `watch` is itself a local, so no tick can come after the function returns.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      // Stopped before answering, so the dialog is read and answered once.
      watch.stop();
      // Checked here as well because the outer loop below cannot look at the deadline while the
      // dialog's own loop is running.
      if (deadline.hasExpired()) {
        ADD_FAILURE() << "the folder dialog did not close in time";
        dialog->reject();
        return;
      }
      seen.opened = true;
      seen.title = dialog->windowTitle();
      seen.directory = dialog->directory().absolutePath();
      seen.lookIn = dialog->labelText(QFileDialog::LookIn);
      seen.folderName = dialog->labelText(QFileDialog::FileName);
      seen.fileType = dialog->labelText(QFileDialog::FileType);
      seen.accept = dialog->labelText(QFileDialog::Accept);
      seen.reject = dialog->labelText(QFileDialog::Reject);
      // The model and the combo box are children of Qt's own widget dialog; where one is not
      // found, its fields stay empty.
      if (auto* model = dialog->findChild<QFileSystemModel*>()) {
        seen.nameColumn = model->headerData(0, Qt::Horizontal).toString();
        if (model->iconProvider())
          seen.folderKind = model->iconProvider()->type(QFileInfo(seen.directory));
      }
      if (auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo"))
        seen.fileTypeItem = combo->currentText();
      seen.direction = dialog->layoutDirection();
      seen.modality = dialog->windowModality();
      seen.parent = dialog->parentWidget();
      if (choose.isEmpty()) {
        dialog->reject();
      } else {
        dialog->setDirectory(choose);
        // The call is virtual, so QFileDialog's own accept still runs.
        static_cast<QDialog*>(dialog)->accept();  // public there
      }
      return;
    }
  });
  watch.start();
  // `opened` is required because before the dialog appears there is none among the top-level
  // widgets either, which would look like the end.
  const auto finished = [&] { return (stop && stop()) || (seen.opened && !FolderDialogShown()); };
  while (!finished() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Evaluates the condition once more, so `stop` must bear being called again after it has
  // returned true.
  EXPECT_TRUE(finished()) << "the folder dialog was not answered within 10 s";
  return seen;
}

}  // namespace kit_test
