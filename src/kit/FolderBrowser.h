// The folder browser: the system's folder dialog, answering through a completion posted to
// the UI loop, (true, folder) or (false, "") when cancelled. UI thread only.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace kit {

using FolderCompletion = std::function<void(bool chosen, const std::string& folder)>;

// Opens the dialog modally over `owner` and returns at once; the completion runs later.
void BrowseForFolder(QWidget* owner, const std::string& title, FolderCompletion completion);

}  // namespace kit
