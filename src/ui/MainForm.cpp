#include "ui/MainForm.h"

#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cctype>

#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "kit/BrowserControl.h"
#include "kit/BrowserSupport.h"
#include "kit/Button.h"
#include "kit/Skin.h"
#include "kit/WindowMessages.h"
#include "loop/ThreadRegistry.h"
#include "loop/WindowRegistry.h"
#include "platform/Resources.h"
#include "ui/ActionButton.h"
#include "ui/AssetPages.h"
#include "ui/CefDummyControl.h"
#include "ui/MsgBox.h"
#include "ui/OptionsBox.h"
#include "ui/PreDlcPages.h"
#include "ui/SettingForm.h"
#include "ui/UiText.h"

namespace ui {

namespace {

// -1: ask the desktop; 0 or 1: the tests' answer.
int trayAvailableOverride = -1;

bool TrayAvailable() {
  if (trayAvailableOverride >= 0) return trayAvailableOverride == 1;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

constexpr int kIconResource = 107;  // the application icon the executable carries

// The application icon at the sizes the image generator draws, from the skin package; a
// publisher's package may lack it, and then the executable's own icon serves.
QIcon LauncherIcon() {
  // A size that is missing or does not decode is skipped, so one good image is enough to keep the
  // embedded icon out; with none at all the result may be a null icon.
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    std::string bytes;
    if (!kit::Skin::Current().reader() ||
        !kit::Skin::Current().ReadThemeFile("public/app_icon_" + std::to_string(size) + ".png",
                                            bytes))
      continue;
    QPixmap pixmap;
    if (pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<uint>(bytes.size()), "PNG"))
      icon.addPixmap(pixmap);
  }
  if (!icon.isNull()) return icon;
  if (const auto embedded = platform::FindResource("ICON", kIconResource)) {
    QPixmap pixmap;
    if (pixmap.loadFromData(embedded->data, static_cast<uint>(embedded->size), "PNG"))
      icon.addPixmap(pixmap);
  }
  return icon;
}

// The community name a link reports: the key without "Forum_", or the whole key ("FAQ").
std::string CommunityName(const std::string& key) {
  const std::string prefix = "Forum_";
  return key.rfind(prefix, 0) == 0 ? key.substr(prefix.size()) : key;
}

// The language key naming a link's site: "STRING_LINK_" and the community name in capitals.
std::string LinkNameKey(const std::string& key) {
  // "Forum_Abc" gives "STRING_LINK_ABC" and "FAQ" gives "STRING_LINK_FAQ". The cast to unsigned
  // char is needed because toupper is undefined for negative char values.
  std::string name = CommunityName(key);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "STRING_LINK_" + name;
}

// The page may hand over only web addresses to the system's browser.
bool IsWebAddress(const std::string& address) {
  std::string scheme = address.substr(0, address.find(':'));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return address.find(':') != std::string::npos && (scheme == "http" || scheme == "https");
}

constexpr int kTrayCheckTicks = 10;  // UI ticks (500 ms) between looks for a notification area
constexpr std::int64_t kTrayDoubleClick = 515;  // WM_LBUTTONDBLCLK in the tray message
constexpr std::uint32_t kWmCommand = 0x0111;

}  // namespace

MainForm::MainForm(std::function<void()> quit) : quit_(std::move(quit)) {
  // The start-up owns the window; closing it must not delete it under its owner.
  SetDeleteOnClose(false);
}

// Covers a form that is destroyed without Close, for instance after a failed Create; after a
// Close, TakeDown returns at once. quit_ is not called from here.
MainForm::~MainForm() { TakeDown(); }

void MainForm::SetTrayAvailableForTesting(int available) { trayAvailableOverride = available; }

std::unique_ptr<MainForm> MainForm::Open(std::function<void()> quit) {
  auto form = std::make_unique<MainForm>(std::move(quit));
  if (!form->Create(nullptr, kMainFormClass)) return nullptr;
  form->CenterWindow();
  form->ShowWindow(true);
  return form;
}

std::unique_ptr<kit::Control> MainForm::CreateControl(const std::string& className) {
  if (className != "CefControl") return nullptr;
  // Where a browser runtime may run, a host that stands empty until it is up; elsewhere the
  // placeholder alone keeps the layout.
  if (!kit::BrowserSupport::CanStart()) return std::make_unique<CefDummyControl>();
  kit::BrowserSupport::PrepareWindow(*this);
  return std::make_unique<kit::BrowserControl>();
}

void MainForm::FirstFramePainted() {
  // The browser runtime starts once the player sees the window: its start takes longer than
  // the window's own.
  if (!kit::BrowserSupport::CanStart()) return;
  kit::BrowserRuntimeSettings settings;
  settings.dataFolder = QDir::current().absoluteFilePath("cef_temp").toStdString();
  settings.caFile = core::LauncherCore::Instance().Service().CaFile;
  kit::BrowserSupport::Start(settings);
}

void MainForm::SetUpActivityView() {
  webview_ = FindControl("webview");
  webviewDebug_ = FindControl("webview_debug");
  if (webview_) webview_->SetVisible(false);
  if (webviewDebug_) webviewDebug_->SetVisible(false);
  auto* view = dynamic_cast<kit::BrowserControl*>(webview_);
  if (!view) return;
  // Shown once a page is there; a load that failed (or a page whose process ended) leaves
  // the placeholder rather than an empty page.
  view->AttachLoadEnd([this, weak = GetWeakFlag()](bool ok) {
    if (!weak.expired() && webview_) webview_->SetVisible(ok);
  });
  view->AttachOpenAddress([](const std::string& address) {
    if (IsWebAddress(address)) core::LauncherCore::Instance().OpenPage(address, false);
    return false;
  });
  if (core::LauncherCore::Instance().Service().ActivityURL.empty()) return;
  if (auto* debug = dynamic_cast<kit::BrowserControl*>(webviewDebug_)) {
    debug->ShowDevToolsOf(view);
    debug->SetVisible(true);
  }
}

void MainForm::InitWindow() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  // 1. Icons.
  setWindowIcon(LauncherIcon());
  setWindowTitle(QString::fromStdString(Text("STRING_GAME_TITLE")));
  // 2. The settings button, wherever the skin puts it.
  AttachBubbledEvent(kit::EventType::kClick, [this](const kit::Event& event) {
    if (!event.sender || event.sender->name() != "btn_settings") return true;
    OpenSettings();
    return false;
  });
  // 3. Title bar and titles.
  version_ = FindControl("text_version");
  close_ = FindControl("btn_close");
  if (close_) {
    close_->AttachEvent(kit::EventType::kClick, [this](const kit::Event&) {
      CloseRequest();
      return false;
    });
  }
  titleMain_ = FindControl("text_title_main");
  titleSub_ = FindControl("text_title_sub");
  ShowTitles();
  // 4. Carousel and news (inactive with a skin that lacks their lists).
  carousel_.Setup(*this);
  news_.Setup(*this);
  // 5. Action button and asset panel.
  action_ = FindControl("btn_game");
  assets_ = dynamic_cast<kit::TabBox*>(FindControl("tab_assets"));
  std::string error;
  if (action_ && assets_) {
    offerBeforePause_.reset();
    for (int i = core::kAssetPageEmpty; i <= core::kAssetPageOffline; ++i) {
      std::unique_ptr<TabAsset> page = MakeAssetPage(i, error);
      TabAsset* raw = page.get();
      assets_->AddAt(std::move(page), i);
      raw->Bind();
    }
    action_->AttachEvent(kit::EventType::kClick, [this](const kit::Event&) {
      ActionPress();
      return false;
    });
    DrawAction(core::ActionOffer::kBusy);
    assets_->SelectItem(core::kAssetPageEmpty);
  } else {
    action_ = nullptr;
    assets_ = nullptr;
  }
  // 6. Pre-download panel.
  predlc_ = dynamic_cast<kit::TabBox*>(FindControl("tab_predlc"));
  if (predlc_) {
    for (int i = core::kPreDlcPageEmpty; i <= core::kPreDlcPageFinish; ++i) {
      std::unique_ptr<TabPreDlc> page = MakePreDlcPage(i, error);
      TabPreDlc* raw = page.get();
      predlc_->AddAt(std::move(page), i);
      raw->Bind();
    }
    predlc_->SelectItem(core::kPreDlcPageEmpty);
  }
  if (!error.empty()) std::fprintf(stderr, "launcher: %s\n", error.c_str());
  // 7. Poster frame.
  posterFrame_ = dynamic_cast<kit::Box*>(FindControl("poster_frame"));
  // 8. Activity page: hidden until a page is there to show.
  SetUpActivityView();
  LoadActivityPage();
  // 9. Community links.
  links_ = dynamic_cast<kit::Box*>(FindControl("jump_links"));
  BuildLinkButtons();
  // 10. Notifications come here from now on.
  core.RegisterMainWindow(this);
  // 11. Notification-area icon.
  SetUpTray();
  // 12.
  core::ReportLauncherDetail("13", "0", "0", "0");
}

void MainForm::SetUpTray() {
  // The entry ids are the message numbers themselves. A menu choice travels as kWmCommand with the
  // id in wParam, and OnMessage sends that id on as a message if it belongs to an entry.
  tray_.SetEntries({{static_cast<int>(core::WM_SHOW_LAUNCHER), Text("STRING_NOTIFYTRAY_OPEN")},
                    {static_cast<int>(core::WM_EXIT_LAUNCHER), Text("STRING_NOTIFYTRAY_EXIT")}});
  const auto weak = GetWeakFlag();
  tray_.onDoubleClick = [this, weak] {
    if (!weak.expired()) HandleMessage(core::WM_TRAY_ICON, 0, kTrayDoubleClick);
  };
  // Hosts that report only single clicks still bring the window back.
  tray_.onClick = tray_.onDoubleClick;
  tray_.onCommand = [this, weak](int id) {
    if (!weak.expired()) HandleMessage(kWmCommand, id, 0);
  };
  ShowTrayWhenAvailable();
}

// Shows the icon at most once and tells the callers whether the window may be hidden rather than
// minimised; once shown, the desktop is not asked again.
bool MainForm::ShowTrayWhenAvailable() {
  if (!trayShown_ && TrayAvailable()) {
    trayShown_ = true;
    tray_.Show(windowIcon(), Text("STRING_GAME_TITLE"));
  }
  return trayShown_;
}

void MainForm::ShowTitles() {
  const auto& titles = core::LauncherCore::Instance().User().commonConfig.titles;
  const auto title = [&titles](const char* key) {
    const auto found = titles.find(key);
    return found == titles.end() ? std::string() : found->second;
  };
  if (titleMain_) titleMain_->SetText(title("title_main"));
  if (titleSub_) titleSub_->SetText(title("title_sub"));
}

TabAsset* MainForm::CurrentAssetPage() const {
  return assets_ ? dynamic_cast<TabAsset*>(assets_->ItemAt(assets_->currentIndex())) : nullptr;
}

TabPreDlc* MainForm::CurrentPreDlcPage() const {
  return predlc_ ? dynamic_cast<TabPreDlc*>(predlc_->ItemAt(predlc_->currentIndex())) : nullptr;
}

TabPreDlcDownload* MainForm::PreDlcDownloadPage() const {
  // Gets the page by its fixed index even while another one is selected, so the tick can close a
  // popup the hidden page left open.
  return predlc_ ? dynamic_cast<TabPreDlcDownload*>(predlc_->ItemAt(core::kPreDlcPageDownload))
                 : nullptr;
}

void MainForm::DrawAction(core::ActionOffer offer) {
  if (!action_) return;
  const ActionRow& row = RowOf(offer);
  if (row.textKey) action_->SetTextId(row.textKey);
  action_->SetEnabled(row.enabled);
  offer_ = offer;
}

void MainForm::RefreshActionButton() {
  if (!action_ || !assets_) return;
  const core::ActionModel model = core::CurrentActionModel();
  DrawAction(model.offer);
  assets_->SelectItem(model.page);
  if (TabAsset* page = CurrentAssetPage()) page->Refresh();
}

void MainForm::ActionPress() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (core::LauncherCore::IsGameRunning() && core.BringGameToFront()) {
    core.NotifyUi(core::WM_HIDE_LAUNCHER, 0, 0);
    return;
  }
  if (!action_) return;
  const ActionRow& row = RowOf(offer_);
  RunAction(row);
  ReportAction(row);
}

bool MainForm::CloseExits() {
  if (!core::LauncherCore::Instance().User().userSettings.closeToHide) return true;
  // Without a notification area "hide" minimises; a close of a window that was minimised in
  // its place already ends the launcher, so the window always offers a way out.
  return minimisedForClose_ && !ShowTrayWhenAvailable();
}

void MainForm::CloseRequest() {
  // Only an interrupted transfer loses anything worth a question: a check, a silent server or
  // a paused download goes on where it was at the next start.
  if (!CloseExits() || !BytesMoving()) {
    CloseBehaviour();
    return;
  }
  core::MessageBoxRequest request;
  request.owner = this;
  request.title = "STRING_NOTICE";
  request.text = "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD";
  request.cancelButton = "STRING_CANCEL";
  request.confirmButton = "STRING_CONFIRM";
  request.completion = [this, weak = GetWeakFlag()](int answer) {
    if (!weak.expired() && answer != 0) CloseBehaviour();
  };
  ShowMessageBox(std::move(request));
}

void MainForm::CloseBehaviour() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (core.User().envConfigMissing && core.User().closeQuestionPending) {
    core.User().closeQuestionPending = false;
    // Without a notification area the first answer minimises the window instead; the
    // answers keep their places.
    const char* keep =
        ShowTrayWhenAvailable() ? "STRING_SHUT_OPTION_TRAYICON" : "STRING_SHUT_OPTION_MINIMIZE";
    OptionsRequest question{"STRING_SHUT_OPTION_NOTICE",
                            "shutdown_options",
                            {keep, "STRING_SHUT_OPTION_EXIT"},
                            0,
                            "STRING_CONFIRM"};
    OpenDialog(new OptionsBox(std::move(question)), this, [this, weak = GetWeakFlag()](int answer) {
      core::LauncherCore& launcher = core::LauncherCore::Instance();
      launcher.User().userSettings.closeToHide = answer != 1;
      launcher.SaveUserSettings();
      launcher.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
      if (weak.expired()) return;
      if (answer == 1) {
        HandleMessage(core::WM_EXIT_LAUNCHER, 0, 0);
      } else {
        HideForClose();
      }
    });
    return;
  }
  if (CloseExits())
    HandleMessage(core::WM_EXIT_LAUNCHER, 0, 0);
  else
    HideForClose();
}

void MainForm::HideForClose() {
  // Remembered for CloseExits, which treats the next close as an exit while there is still no
  // notification area.
  if (!ShowTrayWhenAvailable()) minimisedForClose_ = true;
  HandleMessage(core::WM_HIDE_LAUNCHER, 0, 0);
}

void MainForm::BuildLinkButtons() {
  if (!links_) return;
  links_->RemoveAll();
  const auto& links = core::LauncherCore::Instance().User().commonConfig.links;
  int i = 0;
  for (const data::LinkEntry& link : links) {
    auto button = std::make_unique<kit::Button>();
    button->SetWidth({kit::SizeKind::kAuto, 0, true});
    button->SetHeight({kit::SizeKind::kAuto, 0, true});
    button->SetHAlign(kit::HAlign::kCenter);
    button->SetVAlign(kit::VAlign::kCenter);
    button->SetImageFolder(GetSkinFolder() + "/");
    button->SetBkImage(link.normalImage);
    button->SetStateImage(kit::ImageState::kHot, link.hotImage);
    button->SetFadeHot(true);
    button->SetCursor(kit::CursorKind::kHand);
    button->SetDataId(link.key);
    if (!link.tooltip.empty()) button->SetToolTipId(link.tooltip);
    // Screen readers say the site (also the tooltip where the configuration gives none); a
    // site the tables do not know goes by its community name.
    if (const std::string nameKey = LinkNameKey(link.key); !Text(nameKey).empty())
      button->SetAccessibleNameId(nameKey);
    else
      button->SetAccessibleName(CommunityName(link.key));
    kit::Button* raw = button.get();
    button->AttachEvent(kit::EventType::kClick, [raw](const kit::Event&) {
      const std::string key = raw->dataId();
      core::LauncherCore::Instance().OpenPage(key, true);
      core::ReportUiClick("community", CommunityName(key));
      return false;
    });
    links_->AddAt(std::move(button), i++);
  }
}

std::string MainForm::ActivityAddress() const {
  core::LauncherCore& core = core::LauncherCore::Instance();
  const std::string& configured = core.Service().ActivityURL;
  return configured.empty() ? core.Snapshot().activityAddress.Get() : configured;
}

void MainForm::LoadActivityPage() {
  if (!webview_) return;
  const std::string address = ActivityAddress();
  activityShown_ = address;
  if (auto* view = dynamic_cast<kit::BrowserControl*>(webview_)) {
    // Shown by the load's end; without an address there is nothing to show.
    if (address.empty())
      webview_->SetVisible(false);
    else
      view->LoadUrl(address);
  } else if (auto* dummy = dynamic_cast<CefDummyControl*>(webview_)) {
    // Without a browser the page is remembered and the view stays hidden.
    dummy->LoadUrl(address);
    dummy->SetVisible(false);
  }
}

void MainForm::ShowLauncher(std::int64_t wParam, std::int64_t lParam) {
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
  if (close_) {
    close_->SetHot(false);
    close_->SetPushed(false);
  }
  if (wParam == 1) core::StartGameForClient(lParam == 1);
}

SettingForm* MainForm::OpenSettings() {
  // One settings window at a time; a second click brings the open one forward.
  if (auto* open = dynamic_cast<SettingForm*>(kit::FindWindowByClass(kSettingFormClass))) {
    open->raise();
    open->activateWindow();
    return open;
  }
  return OpenDialog(new SettingForm, this, nullptr);
}

void MainForm::HideLauncher() {
  if (kit::MessageTarget* settings = kit::FindWindowByClass(kSettingFormClass))
    settings->HandleMessage(kit::kWmSysCommand, kit::kScClose, 0);
  // Without a notification area a hidden window could not be brought back.
  if (ShowTrayWhenAvailable())
    hide();
  else
    showMinimized();
}

namespace {

// The game's and the pre-download's download pages take the same three notifications.
template <typename Page>
void ShowOnDownloadPage(Page* page, std::uint32_t message, std::int64_t wParam,
                        std::int64_t lParam) {
  if (!page) return;
  if (message == core::WM_DOWNLOAD_SPEED)
    page->ShowDownloadSpeed(wParam, lParam);
  else if (message == core::WM_DOWNLOAD_PROGRESS)
    page->ShowDownloadProgress(wParam, lParam);
  else
    page->ShowDownloadPaused(lParam == 1);
}

}  // namespace

void MainForm::RouteDownload(std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
  if (PredownloadTransfers()) {
    ShowOnDownloadPage(dynamic_cast<TabPreDlcDownload*>(CurrentPreDlcPage()), message, wParam,
                       lParam);
    return;
  }
  if (!action_) return;
  auto* page = dynamic_cast<TabAssetDownload*>(CurrentAssetPage());
  ShowOnDownloadPage(page, message, wParam, lParam);
  if (message != core::WM_DOWNLOAD_PAUSED) return;
  if (lParam == 1) {
    // Only the game's own download pauses the action button: a pause that arrives once it is
    // over (the pre-download's, whose transfers ended meanwhile) would leave a ready button
    // reading "paused" that does nothing.
    if (!page) return;
    if (offer_ != core::ActionOffer::kPaused) offerBeforePause_ = offer_;
    DrawAction(core::ActionOffer::kPaused);
  } else if (offerBeforePause_) {
    if (offer_ == core::ActionOffer::kPaused) DrawAction(*offerBeforePause_);
    offerBeforePause_.reset();
  }
}

bool MainForm::OnMessage(std::uint32_t message, std::int64_t wParam, std::int64_t lParam,
                         std::int64_t& result) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  result = 0;
  switch (message) {
    case kWmCommand: {
      const int id = static_cast<int>(wParam & 0xFFFF);
      for (const kit::TrayIcon::Entry& entry : tray_.entries()) {
        if (entry.id == id) {
          HandleMessage(static_cast<std::uint32_t>(id), 0, 0);
          return true;
        }
      }
      return false;
    }
    case core::WM_TRAY_ICON:
      if ((lParam & 0xFFFF) == kTrayDoubleClick) HandleMessage(core::WM_SHOW_LAUNCHER, 0, 0);
      return true;
    case core::WM_SHOW_LAUNCHER:
      ShowLauncher(wParam, lParam);
      return true;
    case core::WM_HIDE_LAUNCHER:
      HideLauncher();
      return true;
    case core::WM_EXIT_LAUNCHER:
      Close(0);
      return true;
    case core::WM_STATE_CHANGED:
      // The gate's answer names the activity page long before the first content refresh
      // (which waits for the tick count to reach its period): the page follows at once.
      if (ActivityAddress() != activityShown_) LoadActivityPage();
      ShowTitles();
      RefreshActionButton();
      if (version_) version_->SetText(core.Snapshot().displayGameVersion.Get());
      if (auto* settings = dynamic_cast<SettingForm*>(kit::FindWindowByClass(kSettingFormClass)))
        settings->RefreshPages();
      return true;
    case core::WM_CHECK_PROGRESS:
      if (action_ && assets_) {
        if (auto* page = dynamic_cast<TabAssetCheck*>(CurrentAssetPage()))
          page->ShowCheckProgress(wParam, lParam);
      }
      return true;
    case core::WM_DOWNLOAD_SPEED:
    case core::WM_DOWNLOAD_PROGRESS:
    case core::WM_DOWNLOAD_PAUSED:
      RouteDownload(message, wParam, lParam);
      return true;
    case core::WM_LINKS_READY:
      BuildLinkButtons();
      return true;
    case core::WM_CONTENT_READY:
      carousel_.Build();
      news_.Build();
      LoadActivityPage();
      return true;
    case core::WM_REFRESH_ACTION:
      RefreshActionButton();
      return true;
    case core::WM_PREDLC_PAGE:
      if (predlc_) {
        if (wParam >= core::kPreDlcPageEmpty && wParam <= core::kPreDlcPageFinish)
          predlc_->SelectItem(static_cast<int>(wParam));
        if (TabPreDlc* page = CurrentPreDlcPage()) page->Refresh(static_cast<int>(lParam));
      }
      return true;
    case core::WM_UI_TICK:
      // A notification area that appears later gets the icon within seconds.
      if (!trayShown_ && ++trayTicks_ % kTrayCheckTicks == 0) ShowTrayWhenAvailable();
      if (auto* page = dynamic_cast<TabPreDlcDownload*>(CurrentPreDlcPage()))
        page->TickTitle();
      else if (TabPreDlcDownload* hidden = PreDlcDownloadPage())
        hidden->ClosePopup();
      return true;
    case core::WM_GAME_WINDOW:
      core.SetGameWindow(static_cast<platform::ConnectionId>(lParam));
      return true;
    case core::WM_GAME_ASK_PREDLC:
    case core::WM_GAME_ASK_PROGRESS:
    case core::WM_GAME_ASK_SPEED:
      // The worker answers from the pre-download status it published.
      core.AnswerGame(message);
      return true;
    default:
      return false;
  }
}

bool MainForm::OnSysCommand(std::int64_t command) {
  // A system close command takes the same path as the title bar's button, with its question and
  // its hiding; other commands are left to the caller.
  if (command != kit::kScClose) return false;
  CloseRequest();
  return true;
}

void MainForm::ShowMessageBox(core::MessageBoxRequest request) {
  if (!request.owner) request.owner = this;
  MsgBox::Show(std::move(request));
}

void MainForm::TakeDown() {
  if (takenDown_) return;
  takenDown_ = true;
  version_ = close_ = titleMain_ = titleSub_ = nullptr;
  carousel_.Clear();
  news_.Clear();
  if (action_ && assets_) {
    for (int i = 0; i < assets_->Count(); ++i) {
      if (auto* page = dynamic_cast<TabAsset*>(assets_->ItemAt(i))) page->Unbind();
    }
    assets_->RemoveAll();
  }
  action_ = nullptr;
  assets_ = nullptr;
  if (predlc_) {
    for (int i = 0; i < predlc_->Count(); ++i) {
      if (auto* page = dynamic_cast<TabPreDlc*>(predlc_->ItemAt(i))) page->Unbind();
    }
    predlc_->RemoveAll();
    predlc_ = nullptr;
  }
  if (posterFrame_) posterFrame_->RemoveAll();
  posterFrame_ = nullptr;
  kit::BrowserSupport::CloseAll();
  webview_ = webviewDebug_ = nullptr;
  if (links_) links_->RemoveAll();
  links_ = nullptr;
  tray_.Hide();
  tray_.SetEntries({});
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (core.MainWindow() == this) core.RegisterMainWindow(nullptr);
}

void MainForm::Close(int result) {
  // A second close must not run quit_ again. quit_ comes last, and can still be read after the
  // base Close because delete-on-close is off.
  if (closed()) return;
  TakeDown();
  kit::WindowBase::Close(result);
  if (quit_) quit_();
}

}  // namespace ui
