// The windows of the launcher. MainForm and its parts build on the kit and LauncherCore.
#pragma once

namespace ui {

// The main window's class name, as the window registry knows it.
inline constexpr const char* kMainFormClass = "MainForm";
inline constexpr const char* kSettingFormClass = "SettingForm";

}  // namespace ui
