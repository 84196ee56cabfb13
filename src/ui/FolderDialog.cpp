#include "ui/FolderDialog.h"

#include <vector>

#include "kit/FolderBrowser.h"
#include "kit/QtTranslation.h"
#include "kit/Skin.h"
#include "kit/WindowBase.h"
#include "ui/UiText.h"

namespace ui {

namespace {

std::function<void(const std::string&, FolderDialogCompletion)>& TestDialog() {
  static std::function<void(const std::string&, FolderDialogCompletion)> dialog;
  return dialog;
}

// Texts of Qt's folder dialog the launcher says in its own words where Qt's table lacks them
// (every text where Qt has no table for the language): Qt's context, Qt's text, the key.
struct QtTextKey {
  const char* context;
  const char* source;
  const char* key;
};
constexpr QtTextKey kQtTextKeys[] = {
    {"QFileSystemModel", "Name", "STRING_FOLDER_COLUMN_NAME"},
    {"QFileSystemModel", "Size", "STRING_FOLDER_COLUMN_SIZE"},
    {"QFileSystemModel", "Type", "STRING_FOLDER_COLUMN_TYPE"},
    {"QFileSystemModel", "Date Modified", "STRING_FOLDER_COLUMN_DATE"},
    {"QFileSystemModel", "Computer", "STRING_FOLDER_COMPUTER"},
    {"QFileSystemModel", "My Computer", "STRING_FOLDER_COMPUTER"},
    {"QAbstractFileIconProvider", "Folder", "STRING_FOLDER_KIND"},
    {"QFileDialog", "Directories", "STRING_FOLDER_TYPE_FOLDERS"},
    {"QFileDialog", "Back", "STRING_FOLDER_BACK"},
    {"QFileDialog", "Forward", "STRING_FOLDER_FORWARD"},
    {"QFileDialog", "Parent Directory", "STRING_FOLDER_PARENT"},
    {"QFileDialog", "Create New Folder", "STRING_FOLDER_CREATE"},
    {"QFileDialog", "List View", "STRING_FOLDER_LIST_VIEW"},
    {"QFileDialog", "Detail View", "STRING_FOLDER_DETAIL_VIEW"},
    {"QFileDialog", "New Folder", "STRING_FOLDER_NEW_NAME"},
    {"QFileDialog", "&New Folder", "STRING_FOLDER_NEW_NAME"},
    {"QFileDialog", "&Rename", "STRING_FOLDER_RENAME"},
    {"QFileDialog", "&Delete", "STRING_FOLDER_DELETE"},
    {"QFileDialog", "Show &hidden files", "STRING_FOLDER_SHOW_HIDDEN"},
};

std::vector<kit::QtText> OwnQtTexts() {
  std::vector<kit::QtText> texts;
  for (const QtTextKey& entry : kQtTextKeys)
    texts.push_back({entry.context, entry.source, Text(entry.key)});
  return texts;
}

// The buttons say what the launcher's own buttons say, in every language. The other labels
// are Qt's where Qt has a table for the language, else the launcher's (an empty text keeps
// Qt's English).
kit::FolderDialogLabels Labels() {
  kit::FolderDialogLabels labels;
  labels.accept = Text("STRING_CONFIRM");
  labels.reject = Text("STRING_CANCEL");
  if (!kit::UseQtTranslation(kit::Skin::Current().languageCode(), OwnQtTexts())) {
    labels.lookIn = Text("STRING_FOLDER_LOOK_IN");
    labels.folderName = Text("STRING_FOLDER_NAME");
    labels.fileType = Text("STRING_FOLDER_TYPE");
  }
  return labels;
}

}  // namespace

void RunFolderDialog(kit::WindowBase* owner, const std::string& title,
                     const std::string& startFolder, FolderDialogCompletion completion) {
  if (TestDialog()) {
    TestDialog()(title, std::move(completion));
    return;
  }
  kit::FolderRequest request;
  request.title = title;
  request.startFolder = startFolder;
  request.labels = Labels();
  request.direction = IsArabic() ? kit::FolderDialogDirection::kRightToLeft
                                 : kit::FolderDialogDirection::kLeftToRight;
  kit::BrowseForFolder(
      owner, std::move(request),
      [completion = std::move(completion)](bool chosen, const std::string& folder) {
        completion(chosen ? 1 : 0, chosen ? folder : std::string());
      });
}

void SetFolderDialogForTesting(
    std::function<void(const std::string& title, FolderDialogCompletion completion)> dialog) {
  TestDialog() = std::move(dialog);
}

}  // namespace ui
