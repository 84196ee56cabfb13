// The parts of the settings window: a tab of its tab list, and its three sections in the page
// list: general settings (start-up, close behaviour, the two speed limits), game resources
// (the game folder and repair) and version information (versions, updates, legal pages).
// Each section is filled from its own skin file, finds and wires its controls in Bind and
// follows the pipeline in Refresh. UI thread only.
#pragma once

#include <string>

#include "kit/ListBox.h"

namespace kit {
class Option;
class RichEdit;
}  // namespace kit

namespace ui {

class SettingForm;

// The speed limits a player may set, in KB/s.
inline constexpr int kMinSpeedLimit = 100;
inline constexpr int kMaxSpeedLimit = 10240;

// While typing: a text whose value lies above the maximum (or does not fit 32 bits) becomes
// the maximum; any other text, the empty one included, stays as typed.
std::string TypedSpeedText(const std::string& text);
// Once committed (focus lost or Return): the empty text counts as the minimum, and the value is
// brought into the range.
int CommittedSpeed(const std::string& text);

namespace SettingComponents {

class TabLabel : public kit::ListContainerElement {
 public:
  // Fills the tab from "setting/tab_label.xml"; false (and `error`) when it does not build.
  bool Build(std::string& error);
  kit::Control* tabName() const { return name_; }
  // The tabs take the focus: Up and Down move to the tab before or after, Space shows the
  // focused one's section.
  bool IsFocusable() const override { return true; }
  bool KeyPress(QKeyEvent* event) override;
  // The current tab shows its name disabled, which the skin colours as the mark.
  void Mark(bool current);

 private:
  kit::Control* name_ = nullptr;
};

class TabPage : public kit::ListContainerElement {
 public:
  // The skin file the page is filled from.
  virtual std::string SkinFile() const = 0;
  // Keeps the page's name and the form, then finds and wires the controls.
  virtual void Bind(const std::string& name, SettingForm* form);
  // Forgets the form and the controls.
  virtual void Unbind() { form_ = nullptr; }
  // Enabled states and texts from the launcher's state.
  virtual void Refresh() {}

 protected:
  SettingForm* form_ = nullptr;
};

class TabPageNormal : public TabPage {
 public:
  std::string SkinFile() const override { return "setting/tab_page0.xml"; }
  void Bind(const std::string& name, SettingForm* form) override;
  void Unbind() override;

 private:
  // One speed box with the two options that switch its limit on and off, under its title.
  struct SpeedControls {
    const char* title;  // language key of the limit's heading
    const char* noLimit;
    const char* limit;
    const char* box;
  };
  void BindSpeed(const SpeedControls& names, bool* limitOn, int* speed);

  kit::Option* start_ = nullptr;
  kit::Option* trayIcon_ = nullptr;
  kit::Option* exit_ = nullptr;
};

class TabPageResource : public TabPage {
 public:
  std::string SkinFile() const override { return "setting/tab_page1.xml"; }
  void Bind(const std::string& name, SettingForm* form) override;
  void Unbind() override;
  void Refresh() override;
  // The folder the player picked with the search button (tests call it as the dialog would).
  void TakeFolder(const std::string& folder);

 private:
  void FindGame();
  void Repair();

  kit::Control* path_ = nullptr;
  kit::Control* find_ = nullptr;
  kit::Control* repair_ = nullptr;
};

class TabPageVersion : public TabPage {
 public:
  std::string SkinFile() const override { return "setting/tab_page2.xml"; }
  void Bind(const std::string& name, SettingForm* form) override;
  void Unbind() override;
  void Refresh() override;

 private:
  void UpdateLauncher();
  void UpdateGame();

  kit::Control* launcherUpdate_ = nullptr;
  kit::Control* launcherVersion_ = nullptr;
  kit::Control* gameUpdate_ = nullptr;
  kit::Control* gameVersion_ = nullptr;
};

}  // namespace SettingComponents

}  // namespace ui
