#include "browser/WebRuntime.h"

#include <unistd.h>

#include <QDir>
#include <QLoggingCategory>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cstdio>
#include <cstdlib>

#include "browser/WebView.h"

namespace browser {

namespace {

// Settings of every page: nothing reaches the clipboard, local files, plug-ins or the full
// screen, and a failed load shows no page of the engine's own.
void RestrictSettings(QWebEngineSettings& settings) {
  using S = QWebEngineSettings;
  const std::pair<S::WebAttribute, bool> attributes[] = {
      {S::JavascriptCanAccessClipboard, false},
      {S::JavascriptCanPaste, false},
      {S::LocalContentCanAccessRemoteUrls, false},
      {S::LocalContentCanAccessFileUrls, false},
      {S::ErrorPageEnabled, false},
      {S::PluginsEnabled, false},
      {S::PdfViewerEnabled, false},
      {S::FullScreenSupportEnabled, false},
      {S::ScreenCaptureEnabled, false},
      {S::AllowRunningInsecureContent, false},
      {S::AllowGeolocationOnInsecureOrigins, false},
      {S::AllowWindowActivationFromJavaScript, false},
      {S::HyperlinkAuditingEnabled, false},
      {S::NavigateOnDropEnabled, false},
      {S::FocusOnNavigationEnabled, false},
      {S::PlaybackRequiresUserGesture, true},
      {S::WebRTCPublicInterfacesOnly, true},
      // Windows the page asks for reach the page's rules, which hand them on or drop them.
      {S::JavascriptCanOpenWindows, true},
  };
  for (const auto& [attribute, on] : attributes) settings.setAttribute(attribute, on);
}

}  // namespace

void WebRuntime::PrepareEngine() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (::geteuid() == 0) {
    // The engine's sandbox cannot run for root; its pages then run without it.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fputs("browser: running as root, so the browser's sandbox is off\n", stderr);
  } else {
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    flags.replace("--no-sandbox", "");
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  // The engine's report of its graphics set-up is no news to the player.
  QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
}

WebRuntime::WebRuntime(const kit::BrowserRuntimeSettings& settings) : caFile_(settings.caFile) {
  const QDir data(QString::fromStdString(settings.dataFolder));
  data.mkpath(".");
  profile_ = new QWebEngineProfile("activity");
  profile_->setCachePath(data.absolutePath());
  profile_->setPersistentStoragePath(data.absoluteFilePath("CefLocalStorage"));
  profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
  profile_->setSpellCheckEnabled(false);
  RestrictSettings(*profile_->settings());
  // Nothing the page offers is saved.
  QObject::connect(profile_, &QWebEngineProfile::downloadRequested, profile_,
                   [](QWebEngineDownloadRequest* download) { download->cancel(); });
}

WebRuntime::~WebRuntime() { delete profile_; }

std::unique_ptr<kit::BrowserView> WebRuntime::CreateView(QWidget* parent,
                                                         kit::BrowserViewHooks hooks) {
  if (!parent) return nullptr;
  return std::make_unique<WebView>(*profile_, parent, std::move(hooks), caFile_);
}

}  // namespace browser
