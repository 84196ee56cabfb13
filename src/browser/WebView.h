// One view of the runtime: a QWebEngineView with its ActivityPage, owned by a host control of
// the kit. UI thread.
#pragma once

#include <QPointer>
#include <string>

#include "kit/BrowserRuntime.h"

class QWebEngineProfile;
class QWebEngineView;

namespace browser {

class ActivityPage;

class WebView : public kit::BrowserView {
 public:
  WebView(QWebEngineProfile& profile, QWidget* parent, kit::BrowserViewHooks hooks,
          const std::string& caFile);
  ~WebView() override;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  QWidget* widget() override;
  bool Load(const std::string& address) override;
  void ShowDevToolsOf(kit::BrowserView& inspected) override;
  void SetZoom(double factor) override;

 private:
  // The view's widget is a child of the host's window; should the window go first, it takes
  // the widget along, and the view finds it gone.
  QPointer<QWebEngineView> view_;
  ActivityPage* page_ = nullptr;  // a child of view_
};

}  // namespace browser
