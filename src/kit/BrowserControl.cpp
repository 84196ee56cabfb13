#include "kit/BrowserControl.h"

#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "kit/Box.h"
#include "kit/BrowserSupport.h"

namespace kit {

BrowserControl::BrowserControl() { BrowserSupport::Register(this); }

BrowserControl::~BrowserControl() {
  BrowserSupport::Unregister(this);
  if (inspected_) inspected_->devTools_ = nullptr;
  if (devTools_) devTools_->inspected_ = nullptr;
  ReleaseView();
}

void BrowserControl::LoadUrl(std::string url) {
  url_ = std::move(url);
  if (view_ && !url_.empty()) view_->Load(url_);
}

void BrowserControl::ShowDevToolsOf(BrowserControl* inspected) {
  if (inspected_) inspected_->devTools_ = nullptr;
  inspected_ = inspected;
  if (inspected_) inspected_->devTools_ = this;
  ConnectDevTools();
}

QWidget* BrowserControl::viewWidget() const { return view_ ? view_->widget() : nullptr; }

void BrowserControl::AttachRuntime(BrowserRuntime& runtime) {
  runtime_ = &runtime;
  EnsureView();
}

void BrowserControl::ReleaseView() {
  released_ = true;
  runtime_ = nullptr;
  if (placedIn_) placedIn_->RemoveOverlay(this);
  placedIn_ = nullptr;
  // The view may still report while it goes (a load cut short): view_ is empty by then, so
  // the hooks below drop it.
  std::unique_ptr<BrowserView> going = std::move(view_);
  going.reset();
  snapshot_ = QImage();
}

void BrowserControl::SetRect(QRect rect) {
  Control::SetRect(rect);
  // A host that was not yet in a window when the runtime came gets its view now.
  if (!view_ && runtime_) EnsureView();
}

void BrowserControl::EnsureView() {
  if (view_ || released_ || !runtime_) return;
  WindowBase* host = window();
  if (!host) return;
  BrowserViewHooks hooks;
  hooks.loadFinished = [this](bool ok) {
    if (view_ && onLoadEnd_) onLoadEnd_(ok);
  };
  hooks.openAddress = [this](const std::string& address) {
    return view_ && onOpenAddress_ ? onOpenAddress_(address) : false;
  };
  view_ = runtime_->CreateView(host, std::move(hooks));
  if (!view_) return;
  placedIn_ = host;
  host->AddOverlay(this);
  ConnectDevTools();
  if (devTools_) devTools_->ConnectDevTools();
  FollowLayout();
  if (!url_.empty()) view_->Load(url_);
}

void BrowserControl::ConnectDevTools() {
  if (view_ && inspected_ && inspected_->view_) view_->ShowDevToolsOf(*inspected_->view_);
}

bool BrowserControl::ShownInTree() const {
  if (!visible()) return false;
  for (const Box* box = parent(); box; box = box->parent()) {
    if (!box->visible()) return false;
  }
  return true;
}

void BrowserControl::Paint(QPainter& painter) {
  Control::Paint(painter);
  // Beneath the view's widget in the window itself; seen where the window is drawn elsewhere
  // (under a dialog that draws its owner, in pictures of the window).
  if (!snapshot_.isNull() && visible()) painter.drawImage(QRectF(rect_), snapshot_);
}

void BrowserControl::TakeSnapshot() {
  QWidget* widget = viewWidget();
  snapshot_ = QImage();
  if (!widget || !placedIn_ || !widget->isVisible() || !placedIn_->screen()) return;
  const QRect at = widget->geometry();
  snapshot_ = placedIn_->screen()
                  ->grabWindow(placedIn_->winId(), at.x(), at.y(), at.width(), at.height())
                  .toImage();
}

void BrowserControl::FollowLayout() {
  if (!view_ || !placedIn_) return;
  QWidget* widget = view_->widget();
  if (!widget) return;
  if (!ShownInTree() || rect_.isEmpty()) {
    snapshot_ = QImage();
    widget->hide();
    return;
  }
  widget->setGeometry(placedIn_->ToWidget(rect_));
  view_->SetZoom(placedIn_->layoutScale());
  widget->show();
}

}  // namespace kit
