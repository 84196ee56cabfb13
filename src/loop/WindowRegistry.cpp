/*
 * Keeps the open windows in one vector in the order of their registration, so a lookup by class
 * gives the earliest match.
 */
#include "loop/WindowRegistry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kit {

namespace {

std::vector<std::pair<MessageTarget*, std::string>>& Windows() {
  static std::vector<std::pair<MessageTarget*, std::string>> windows;
  return windows;
}

}  // namespace

void RegisterWindow(MessageTarget* window, const std::string& className) {
  // Drops an earlier entry first, so a window is listed once; registering it again moves it to the
  // end under the new class name.
  UnregisterWindow(window);
  Windows().emplace_back(window, className);
}

void UnregisterWindow(MessageTarget* window) {
  auto& windows = Windows();
  windows.erase(std::remove_if(windows.begin(), windows.end(),
                               [window](const auto& entry) { return entry.first == window; }),
                windows.end());
}

MessageTarget* FindWindowByClass(const std::string& className) {
  for (const auto& [window, name] : Windows()) {
    if (name == className) return window;
  }
  return nullptr;
}

}  // namespace kit
