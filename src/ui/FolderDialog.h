// The system's folder browser, answering through a completion posted to the UI thread:
// (1, folder) when one was chosen, (0, "") otherwise. UI thread only.
#pragma once

#include <functional>
#include <string>

namespace kit {
class WindowBase;
}

namespace ui {

using FolderDialogCompletion = std::function<void(int chosen, const std::string& folder)>;

void RunFolderDialog(kit::WindowBase* owner, const std::string& title,
                     FolderDialogCompletion completion);

// Tests answer in place of the dialog; an empty function brings the real one back.
void SetFolderDialogForTesting(
    std::function<void(const std::string& title, FolderDialogCompletion completion)> dialog);

}  // namespace ui
