// The open windows of this process with their class names, so "the window of class
// SettingForm" can be found. UI thread only.
#pragma once

#include <string>

#include "loop/MessageTarget.h"

namespace kit {

void RegisterWindow(MessageTarget* window, const std::string& className);
void UnregisterWindow(MessageTarget* window);
// The first registered open window of the class, or nullptr.
MessageTarget* FindWindowByClass(const std::string& className);

}  // namespace kit
