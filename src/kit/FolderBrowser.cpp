#include "kit/FolderBrowser.h"

#include <QFileDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kit {

void BrowseForFolder(QWidget* owner, const std::string& title, FolderCompletion completion) {
  // The dialog's own loop runs in a later task, so the caller's handler finishes first, as
  // with any completion.
  QPointer<QWidget> guard(owner);
  QTimer::singleShot(0, [guard, owner, title, completion = std::move(completion)] {
    if (owner && !guard) return;
    const QString folder = QFileDialog::getExistingDirectory(guard, QString::fromStdString(title),
                                                             QString(), QFileDialog::ShowDirsOnly);
    if (completion) completion(!folder.isEmpty(), folder.toStdString());
  });
}

}  // namespace kit
