#include "kit/FolderBrowser.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <filesystem>
#include <system_error>

#include "util/FileOps.h"
#include "util/PathText.h"

namespace kit {

namespace {

void SetLabel(QFileDialog& dialog, QFileDialog::DialogLabel label, const std::string& text) {
  if (!text.empty()) dialog.setLabelText(label, QString::fromStdString(text));
}

// Qt's widget dialog, so its labels can be set and it looks the same on every desktop.
QFileDialog* MakeDialog(QWidget* owner, const FolderRequest& request) {
  auto* dialog =
      new QFileDialog(owner, QString::fromStdString(request.title),
                      QString::fromStdString(NearestExistingFolder(request.startFolder)));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  dialog->setLayoutDirection(
      request.direction == FolderDialogDirection::kRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  // Qt's first size leaves the long dates of some languages cut; the columns other than the
  // name take the room their texts need, the name the rest.
  dialog->resize(dialog->sizeHint().expandedTo(QSize(760, 480)));
  if (auto* list = dialog->findChild<QTreeView*>("treeView")) {
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < list->header()->count(); ++column)
      list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  const FolderDialogLabels& labels = request.labels;
  SetLabel(*dialog, QFileDialog::LookIn, labels.lookIn);
  SetLabel(*dialog, QFileDialog::FileName, labels.folderName);
  SetLabel(*dialog, QFileDialog::FileType, labels.fileType);
  SetLabel(*dialog, QFileDialog::Accept, labels.accept);
  SetLabel(*dialog, QFileDialog::Reject, labels.reject);
  return dialog;
}

}  // namespace

void BrowseForFolder(QWidget* owner, FolderRequest request, FolderCompletion completion) {
  // The dialog's own loop runs in a later task, so the caller's handler finishes first, as
  // with any completion.
  QPointer<QWidget> guard(owner);
  QTimer::singleShot(
      0, [guard, owner, request = std::move(request), completion = std::move(completion)] {
        if (owner && !guard) return;
        // The owner may go while the dialog runs, and its child with it.
        QPointer<QFileDialog> dialog = MakeDialog(guard, request);
        const bool accepted = dialog->exec() == QDialog::Accepted;
        QString folder;
        if (dialog && accepted && !dialog->selectedFiles().isEmpty())
          folder = dialog->selectedFiles().constFirst();
        delete dialog.data();
        if (completion) completion(!folder.isEmpty(), folder.toStdString());
      });
}

std::string NearestExistingFolder(const std::string& path) {
  namespace fs = std::filesystem;
  std::string normal = util::NormalizeFolderPath(path, false);
  if (normal.empty() && !path.empty()) normal = "/";
  std::error_code error;
  fs::path folder;
  if (!normal.empty()) folder = fs::absolute(normal, error).lexically_normal();
  if (!normal.empty() && !error) {
    // "a/b/.." normalises to "a/": the folder is "a".
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    for (;;) {
      if (util::IsFolder(folder.string())) return folder.string();
      if (folder == folder.root_path()) break;
      folder = folder.parent_path();
    }
  }
  return QDir::homePath().toStdString();
}

}  // namespace kit
