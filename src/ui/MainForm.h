// The launcher's main window: title bar, logo and page titles, the activity page, the
// pre-download and asset panels with the action button, the community links, and the
// notification-area icon. It receives every notification of the pipeline, decides what
// closing means, opens the message boxes the pipeline asks for and answers the game's
// questions about the pre-download. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ActionOffer.h"
#include "core/LauncherCore.h"
#include "kit/TabBox.h"
#include "kit/TrayIcon.h"
#include "kit/WindowBase.h"
#include "ui/NewsTabs.h"
#include "ui/PosterCarousel.h"
#include "ui/UiModule.h"

namespace ui {

class SettingForm;
class TabAsset;
class TabPreDlc;
class TabPreDlcDownload;

class MainForm : public kit::WindowBase, public core::MessageBoxHost {
 public:
  // `quit` ends the UI loop once the window closed.
  explicit MainForm(std::function<void()> quit);
  ~MainForm() override;

  std::string GetWindowClassName() const override { return kMainFormClass; }
  std::string GetSkinFolder() const override { return "main"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  void InitWindow() override;
  void FirstFramePainted() override;
  std::unique_ptr<kit::Control> CreateControl(const std::string& className) override;
  bool OnMessage(std::uint32_t message, std::int64_t wParam, std::int64_t lParam,
                 std::int64_t& result) override;
  bool OnSysCommand(std::int64_t command) override;
  // The close of the window: every part is taken down, the main window unregistered and the
  // UI loop ends.
  void Close(int result) override;

  void ShowMessageBox(core::MessageBoxRequest request) override;

  // Creates, shows and registers the window; null when its skin cannot be built.
  static std::unique_ptr<MainForm> Open(std::function<void()> quit);

  void ShowTitles();
  void RefreshActionButton();
  void ActionPress();
  void CloseRequest();
  void CloseBehaviour();
  void BuildLinkButtons();
  void LoadActivityPage();

  // For the tests and the notification area.
  kit::TrayIcon& tray() { return tray_; }
  // Whether the desktop showed the icon; without it "hide" minimises instead.
  bool trayShown() const { return trayShown_; }
  // Whether the desktop has a notification area now (the icon is shown once it has).
  bool HasNotificationArea() { return ShowTrayWhenAvailable(); }
  // Opens the settings window over this one; null when its skin cannot be built.
  SettingForm* OpenSettings();
  // Tests decide whether a notification area exists.
  static void SetTrayAvailableForTesting(int available);
  kit::TabBox* assetPanel() const { return assets_; }
  kit::TabBox* predlcPanel() const { return predlc_; }
  kit::Control* actionButton() const { return action_; }
  // What the action button offers now, as drawn.
  core::ActionOffer actionOffer() const { return offer_; }
  PosterCarousel& carousel() { return carousel_; }
  NewsTabs& news() { return news_; }

 private:
  TabAsset* CurrentAssetPage() const;
  // Shows `offer` on the action button (label and enabled state) and keeps it for the press.
  void DrawAction(core::ActionOffer offer);
  TabPreDlc* CurrentPreDlcPage() const;
  TabPreDlcDownload* PreDlcDownloadPage() const;
  void ShowLauncher(std::int64_t wParam, std::int64_t lParam);
  void HideLauncher();
  void RouteDownload(std::uint32_t message, std::int64_t wParam, std::int64_t lParam);
  void SetUpTray();
  // "webview" and "webview_debug": hidden, the load's end and the page's addresses connected.
  void SetUpActivityView();
  // `ActivityURL`, else the gate answer's activity address.
  std::string ActivityAddress() const;
  // Whether a close now ends the launcher rather than hiding (or minimising) its window.
  bool CloseExits();
  // The close's "hide": to the notification area, or minimised where there is none.
  void HideForClose();
  // Shows the notification-area icon once the desktop has a notification area; whether it is
  // shown. With autostart the launcher often starts before the panel's tray host.
  bool ShowTrayWhenAvailable();
  void TakeDown();

  std::function<void()> quit_;
  kit::Control* version_ = nullptr;
  kit::Control* close_ = nullptr;
  kit::Control* titleMain_ = nullptr;
  kit::Control* titleSub_ = nullptr;
  kit::Control* action_ = nullptr;
  kit::TabBox* assets_ = nullptr;
  kit::TabBox* predlc_ = nullptr;
  kit::Box* posterFrame_ = nullptr;
  kit::Control* webview_ = nullptr;
  kit::Control* webviewDebug_ = nullptr;
  kit::Box* links_ = nullptr;
  // What the action button offers; what it offered before a download was paused.
  core::ActionOffer offer_ = core::ActionOffer::kBusy;
  std::optional<core::ActionOffer> offerBeforePause_;
  // The activity address "webview" was last given.
  std::string activityShown_;
  PosterCarousel carousel_;
  NewsTabs news_;
  kit::TrayIcon tray_;
  bool trayShown_ = false;
  // A close minimised the window for want of a notification area; the next close exits.
  bool minimisedForClose_ = false;
  int trayTicks_ = 0;  // UI ticks since the notification area was last looked for
  bool takenDown_ = false;
};

}  // namespace ui
