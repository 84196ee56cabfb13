// The news tabs of the main window: one label per news group in "tab_labels" and one list
// page per group in "tab_pages" holding its last four items. Active only when the skin has
// both. UI thread only.
#pragma once

#include <string>

#include "kit/ListBox.h"
#include "kit/TabBox.h"
#include "kit/WindowBase.h"

namespace ui {

// A page keeps this many of its newest items.
inline constexpr int kNewsItemsShown = 4;

class NewsTabs {
 public:
  bool Setup(kit::WindowBase& window);
  // Rebuilds labels and pages from the core's news groups.
  void Build();
  void SelectNewsTab(int index);
  void Clear();
  bool active() const { return labels_ && pages_; }

 private:
  void AddNewsItem(kit::ListBox& page, const std::string& title, const std::string& date,
                   const std::string& tooltip, const std::string& link);
  kit::ListBox* labels_ = nullptr;
  kit::TabBox* pages_ = nullptr;
};

}  // namespace ui
