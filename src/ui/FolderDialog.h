// The folder browser in the launcher's language, answering through a completion posted to the
// UI thread: (1, folder) when one was chosen, (0, "") otherwise. UI thread only.
#pragma once

#include <functional>
#include <string>

namespace kit {
class WindowBase;
}

namespace ui {

using FolderDialogCompletion = std::function<void(int chosen, const std::string& folder)>;

// Opens at `startFolder`, or at its nearest existing parent while it does not exist yet.
void RunFolderDialog(kit::WindowBase* owner, const std::string& title,
                     const std::string& startFolder, FolderDialogCompletion completion);

// Tests answer in place of the dialog; an empty function brings the real one back.
void SetFolderDialogForTesting(
    std::function<void(const std::string& title, FolderDialogCompletion completion)> dialog);

}  // namespace ui
