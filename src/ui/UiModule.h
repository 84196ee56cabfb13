// The windows of the launcher. MainForm and its parts build on the kit and LauncherCore.
#pragma once

namespace ui {

// Window class names, as the window registry knows them.
inline constexpr const char* kMainFormClass = "Launcher";
inline constexpr const char* kSettingFormClass = "SettingForm";
inline constexpr const char* kMsgBoxClass = "MsgBox";
inline constexpr const char* kOptionsBoxClass = "OptionsBox";
inline constexpr const char* kPreDlcFormClass = "PreDlcForm";
inline constexpr const char* kPreDlcPopupFormClass = "PreDlcPopupForm";
inline constexpr const char* kSetupPathFormClass = "SetupPathForm";

// Language types with their own rules in the windows.
inline constexpr int kTurkishLanguage = 10;  // the percent sign comes first
inline constexpr int kArabicLanguage = 13;   // rows of title and value are mirrored

}  // namespace ui
