// The page of one view, with the rules that keep the publisher's remote content remote: no
// bridge to the launcher, no script or local-file address, no downloads, windows, prompts,
// permissions or file choosers; the web addresses the page wants opened go to the host, and a
// certificate the engine's store refuses is taken only when the "CaFile" authorities vouch for
// its chain and host name. UI thread.
#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <string>

#include "kit/BrowserRuntime.h"

class QWebEngineCertificateError;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;

namespace browser {

class ActivityPage : public QWebEnginePage {
 public:
  ActivityPage(QWebEngineProfile* profile, kit::BrowserViewHooks hooks, std::string caFile,
               QObject* parent);

  // The launcher's own load, which begins a new first load.
  void LoadAddress(const QUrl& address);
  // This page now shows another page's developer tools: it loads only their own addresses.
  void ServeDevTools() { devTools_ = true; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
    return {};
  }
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
    return false;
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}

 private:
  void RefuseRequests();
  void OnCertificateError(QWebEngineCertificateError error);
  void OnNewWindow(QWebEngineNewWindowRequest& request);
  void OnLoading(const QWebEngineLoadingInfo& info);
  // Hands `address` to the host; whether the host lets the view go there.
  bool OpenOutside(const QUrl& address);

  kit::BrowserViewHooks hooks_;
  const std::string caFile_;
  bool devTools_ = false;
  bool firstLoadDone_ = false;  // the launcher's last load has finished
  QUrl page_;                   // the activity page once its first load finished
  QUrl refused_;                // the last navigation refused: its abort is no failure
};

}  // namespace browser
