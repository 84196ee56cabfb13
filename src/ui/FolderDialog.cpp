#include "ui/FolderDialog.h"

#include "kit/FolderBrowser.h"
#include "kit/WindowBase.h"

namespace ui {

namespace {

std::function<void(const std::string&, FolderDialogCompletion)>& TestDialog() {
  static std::function<void(const std::string&, FolderDialogCompletion)> dialog;
  return dialog;
}

}  // namespace

void RunFolderDialog(kit::WindowBase* owner, const std::string& title,
                     FolderDialogCompletion completion) {
  if (TestDialog()) {
    TestDialog()(title, std::move(completion));
    return;
  }
  kit::BrowseForFolder(
      owner, title, [completion = std::move(completion)](bool chosen, const std::string& folder) {
        completion(chosen ? 1 : 0, chosen ? folder : std::string());
      });
}

void SetFolderDialogForTesting(
    std::function<void(const std::string& title, FolderDialogCompletion completion)> dialog) {
  TestDialog() = std::move(dialog);
}

}  // namespace ui
