#include "browser/ActivityPage.h"

#include <QAuthenticator>
#include <QColor>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <cstdio>
#include <vector>

#include "browser/CertificateCheck.h"
#include "browser/NavigationRules.h"

namespace browser {

ActivityPage::ActivityPage(QWebEngineProfile* profile, kit::BrowserViewHooks hooks,
                           std::string caFile, QObject* parent)
    : QWebEnginePage(profile, parent), hooks_(std::move(hooks)), caFile_(std::move(caFile)) {
  // Until the page paints, and behind a page without a background of its own, the window's
  // night colour shows, never a white sheet. (Not transparent: the engine then composes a
  // page whose own background is opaque as if it were not there at all.)
  setBackgroundColor(QColor(0x16, 0x1c, 0x2b));
  RefuseRequests();
  connect(this, &QWebEnginePage::certificateError, this,
          [this](const QWebEngineCertificateError& error) { OnCertificateError(error); });
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) { OnNewWindow(request); });
  connect(this, &QWebEnginePage::loadingChanged, this,
          [this](const QWebEngineLoadingInfo& info) { OnLoading(info); });
  connect(this, &QWebEnginePage::renderProcessTerminated, this,
          [this](RenderProcessTerminationStatus status, int) {
            // A crash, or a sandbox the system cannot give: the host shows its placeholder.
            if (status != NormalTerminationStatus && hooks_.loadFinished)
              hooks_.loadFinished(false);
          });
}

void ActivityPage::RefuseRequests() {
  // Camera, microphone, location, notifications, screen capture, pointer lock: none.
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
          });
  connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
          [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
          [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::fullScreenRequested, this,
          [](QWebEngineFullScreenRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::selectClientCertificate, this,
          [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
  // A null authenticator cancels the request: no password prompt over the launcher.
  connect(this, &QWebEnginePage::authenticationRequired, this,
          [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
  connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
          [](const QUrl&, QAuthenticator* authenticator, const QString&) {
            *authenticator = QAuthenticator();
          });
}

void ActivityPage::LoadAddress(const QUrl& address) { load(address); }

bool ActivityPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (devTools_) return url.scheme() == "devtools";
  NavigationFacts facts;
  facts.target = url;
  facts.mainFrame = isMainFrame;
  // Only load() makes a "typed" navigation; nothing a page does can.
  facts.cause = isMainFrame && type == NavigationTypeTyped ? NavigationCause::kLauncher
                                                           : NavigationCause::kPage;
  facts.firstLoadDone = firstLoadDone_;
  facts.page = page_;
  switch (DecideNavigation(facts)) {
    case NavigationAnswer::kFollow:
      if (facts.cause == NavigationCause::kLauncher) firstLoadDone_ = false;
      return true;
    case NavigationAnswer::kOpenOutside:
      refused_ = url;
      return OpenOutside(url);
    case NavigationAnswer::kRefuse:
      break;
  }
  refused_ = url;
  return false;
}

bool ActivityPage::OpenOutside(const QUrl& address) {
  return hooks_.openAddress && hooks_.openAddress(address.toString().toStdString());
}

void ActivityPage::OnNewWindow(QWebEngineNewWindowRequest& request) {
  // Never opened in a window of the launcher's: the request is dropped unless handed on.
  const QUrl target = request.requestedUrl();
  if (DecideNewWindow(target, request.isUserInitiated()) == NavigationAnswer::kOpenOutside &&
      OpenOutside(target))
    LoadAddress(target);
}

void ActivityPage::OnLoading(const QWebEngineLoadingInfo& info) {
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      if (!firstLoadDone_) {
        firstLoadDone_ = true;
        page_ = info.url();
      }
      if (hooks_.loadFinished) hooks_.loadFinished(true);
      break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
      // A navigation refused above ends as an aborted load; the page stays as it was.
      if (info.url() == refused_) break;
      if (!firstLoadDone_) firstLoadDone_ = true;
      if (hooks_.loadFinished) hooks_.loadFinished(false);
      break;
    default:
      break;
  }
}

void ActivityPage::OnCertificateError(QWebEngineCertificateError error) {
  std::vector<std::string> chain;
  for (const QSslCertificate& certificate : error.certificateChain())
    chain.push_back(certificate.toDer().toStdString());
  const QUrl address = error.url();
  if (error.isOverridable() && ChainTrustedByCaFile(chain, address.host().toStdString(), caFile_)) {
    error.acceptCertificate();
    return;
  }
  // Refused without a question: the page is not shown.
  error.rejectCertificate();
  std::fprintf(stderr, "browser: the certificate of %s is refused (%s)\n",
               address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString().toUtf8().data(),
               error.description().toUtf8().data());
}

}  // namespace browser
