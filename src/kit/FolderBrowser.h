// The folder browser: Qt's own folder dialog (not the desktop's), modal over its owner,
// answering through a completion posted to the UI loop, (true, folder) or (false, "") when
// cancelled. UI thread only.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace kit {

using FolderCompletion = std::function<void(bool chosen, const std::string& folder)>;

// The dialog's labels; an empty one keeps Qt's own text (translated where Qt has a table).
struct FolderDialogLabels {
  std::string lookIn;      // before the folder combo at the top ("Look in:")
  std::string folderName;  // before the name field ("Directory:")
  std::string fileType;    // before the type combo ("Files of type:")
  std::string accept;      // the accept button ("Choose")
  std::string reject;      // the reject button ("Cancel")
};

// How the dialog runs beside its texts.
enum class FolderDialogDirection {
  kLeftToRight,  // labels left, buttons right
  kRightToLeft,  // mirrored, for right-to-left languages
};

struct FolderRequest {
  std::string title;        // the dialog's window title
  std::string startFolder;  // opened at its nearest existing folder (NearestExistingFolder)
  FolderDialogLabels labels;
  FolderDialogDirection direction = FolderDialogDirection::kLeftToRight;
};

// Opens the dialog modally over `owner` and returns at once; the completion runs later. Gone
// with `owner` before it opened, nothing happens.
void BrowseForFolder(QWidget* owner, FolderRequest request, FolderCompletion completion);

// `path` when it is a folder, else its nearest existing parent folder: a relative path counts
// from the current folder, a file is never the answer, and the user's home folder answers
// when nothing of the path exists (an empty path too). No trailing separator but for "/".
std::string NearestExistingFolder(const std::string& path);

}  // namespace kit
