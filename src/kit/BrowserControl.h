// The skin's browser ("CefControl") where a browser runtime may run: a host that stands as an
// empty placeholder until the runtime is up, then holds a view of it placed over the host's
// rectangle inside the window, following its layout, its visibility (and its containers'), the
// window's scale and, as a child widget, the window's moves and pixel ratio. The address and
// the callbacks given before the view exists are kept for it. UI thread only.
#pragma once

#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "kit/BrowserRuntime.h"
#include "kit/Control.h"
#include "kit/WindowBase.h"

class QWidget;

namespace kit {

class BrowserControl : public Control, public WindowOverlay {
 public:
  BrowserControl();
  ~BrowserControl() override;

  const char* ClassName() const override { return "CefControl"; }

  // The address to show; loaded at once when the view exists, else when it comes. Only http
  // and https addresses are ever loaded.
  void LoadUrl(std::string url);
  const std::string& url() const { return url_; }
  // A load asked for ended (false: failed, or the page's process ended).
  void AttachLoadEnd(std::function<void(bool ok)> handler) { onLoadEnd_ = std::move(handler); }
  // The page asks to open an address elsewhere; the answer says whether the view goes there.
  void AttachOpenAddress(std::function<bool(const std::string&)> handler) {
    onOpenAddress_ = std::move(handler);
  }
  // This host shows the developer tools of `inspected` once both have their views.
  void ShowDevToolsOf(BrowserControl* inspected);

  // The view's widget, or null while this is a placeholder.
  QWidget* viewWidget() const;

  // From BrowserSupport: the runtime is up (the view is made once the host is in a window);
  // the view goes for good (the window closes).
  void AttachRuntime(BrowserRuntime& runtime);
  void ReleaseView();

  void SetRect(QRect rect) override;
  void Paint(QPainter& painter) override;
  void FollowLayout() override;
  // A picture of the page as the screen shows it now (the engine draws through OpenGL, which
  // the widget's own rendering does not see); drawn in the host's place from then on.
  void TakeSnapshot() override;

 private:
  void EnsureView();
  void ConnectDevTools();
  // Shown in the window: this host and every container visible.
  bool ShownInTree() const;

  BrowserRuntime* runtime_ = nullptr;
  std::unique_ptr<BrowserView> view_;
  QPointer<WindowBase> placedIn_;  // the window the view's widget is a child of
  std::string url_;
  std::function<void(bool)> onLoadEnd_;
  std::function<bool(const std::string&)> onOpenAddress_;
  BrowserControl* inspected_ = nullptr;  // whose developer tools this host shows
  BrowserControl* devTools_ = nullptr;   // the host that shows this one's developer tools
  bool released_ = false;                // the view went for good: no new one is made
  QImage snapshot_;                      // what the view showed when last asked
};

}  // namespace kit
