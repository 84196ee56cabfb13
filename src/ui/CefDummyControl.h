// Stands where the skin places a browser ("CefControl") while no browser runtime runs: an
// empty control the window may show, hide and forget like the browser it replaces.
#pragma once

#include "kit/Control.h"

namespace ui {

class CefDummyControl : public kit::Control {
 public:
  const char* ClassName() const override { return "CefControl"; }
  // The address the window asked for; kept so the page can be loaded once a browser exists.
  const std::string& url() const { return url_; }
  void LoadUrl(std::string url) { url_ = std::move(url); }

 private:
  std::string url_;
};

}  // namespace ui
