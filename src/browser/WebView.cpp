/*
 * Ties a web widget to the page that holds its navigation rules and passes the host's calls on to
 * them. The host's window may destroy the widget first, so the calls that use it test `view_`
 * before touching it or `page_`, which dies with it.
 */
#include "browser/WebView.h"

#include <QWebEngineView>

#include "browser/ActivityPage.h"
#include "browser/NavigationRules.h"

namespace browser {

WebView::WebView(QWebEngineProfile& profile, QWidget* parent, kit::BrowserViewHooks hooks,
                 const std::string& caFile)
    : view_(new QWebEngineView(parent)) {
  view_->hide();
  // No menu to save, print or open elsewhere, and nothing dropped becomes a navigation.
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  view_->setAcceptDrops(false);
  page_ = new ActivityPage(&profile, std::move(hooks), caFile, view_);
  view_->setPage(page_);
}

WebView::~WebView() { delete view_.data(); }

QWidget* WebView::widget() { return view_; }

bool WebView::Load(const std::string& address) {
  const QUrl url(QString::fromStdString(address));
  if (!view_ || !IsWebAddress(url)) return false;
  page_->LoadAddress(url);
  return true;
}

void WebView::ShowDevToolsOf(kit::BrowserView& inspected) {
  auto* other = dynamic_cast<WebView*>(&inspected);
  if (!view_ || !other || other == this || !other->view_) return;
  // Must precede the attachment: under the ordinary rules the page would refuse the tools'
  // "devtools" address.
  page_->ServeDevTools();
  other->page_->setDevToolsPage(page_);
}

void WebView::SetZoom(double factor) {
  if (view_ && factor > 0) view_->setZoomFactor(factor);
}

}  // namespace browser
