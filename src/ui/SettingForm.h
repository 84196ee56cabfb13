// The settings window, laid over the main window: a tab list beside one scrolling list of the
// three sections. The general settings are edited on a copy that takes effect on confirm
// (answer 1); cancel, the close cross, Escape and SC_CLOSE drop it (answer 0). The actions of
// the other sections take effect at once. UI thread only.
#pragma once

#include <string>

#include "data/UserSettings.h"
#include "ui/ModalDialog.h"
#include "ui/UiModule.h"

class QKeyEvent;

namespace kit {
class ListBox;
}

namespace ui {

namespace SettingComponents {
class TabPage;
}

class SettingForm : public ModalDialog {
 public:
  static constexpr int kTabCount = 3;

  std::string GetWindowClassName() const override { return kSettingFormClass; }
  std::string GetSkinFolder() const override { return "setting"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  bool OnSysCommand(std::int64_t command) override;
  // WM_KEYDOWN: Escape and Return as typed with the focus where it is.
  bool OnKeyDown(int virtualKey) override;
  void Close(int result) override;

  // The general settings as edited so far.
  data::UserSettings& edited() { return edited_; }
  int selectedTab() const { return selected_; }
  // Marks tab `index` and, with `scroll`, moves the page list (animated) until the top of its
  // section is at the top of the view.
  void SelectTab(int index, bool scroll = true);
  // Takes over the edited copy, closes and answers 1.
  void Confirm();
  // Closes and answers 0; the edited copy is dropped.
  void Cancel() { Close(0); }
  // Runs every section's Refresh (the main window calls it on each state change).
  void RefreshPages();
  // The section at `index`, null when out of range.
  SettingComponents::TabPage* Page(int index) const;
  kit::ListBox* pageList() const { return pages_; }
  kit::ListBox* tabList() const { return tabs_; }

 protected:
  void InitDialog() override;
  bool OnClick(const std::string& name) override;
  // Escape and Return belong to the window before the focused control: Escape leaves a speed
  // box or cancels, Return commits a speed box or confirms. A focused push button takes its
  // own Return.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildTabs();
  // The section in view marks its tab while the player scrolls.
  void FollowScroll();
  void Escape();
  void Return();

  kit::ListBox* tabs_ = nullptr;
  kit::ListBox* pages_ = nullptr;
  int selected_ = -1;
  data::UserSettings edited_;
};

}  // namespace ui
