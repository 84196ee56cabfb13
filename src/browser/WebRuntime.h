// The browser runtime on Qt WebEngine: one profile whose cache and storage lie in the launcher's
// "cef_temp" folder, the engine's process-wide settings, and the views made on it. UI thread.
#pragma once

#include <memory>
#include <string>

#include "kit/BrowserRuntime.h"

class QWebEngineProfile;

namespace browser {

class WebRuntime : public kit::BrowserRuntime {
 public:
  explicit WebRuntime(const kit::BrowserRuntimeSettings& settings);
  // Every view must be gone: a profile outlives its pages.
  ~WebRuntime() override;
  WebRuntime(const WebRuntime&) = delete;
  WebRuntime& operator=(const WebRuntime&) = delete;

  std::unique_ptr<kit::BrowserView> CreateView(QWidget* parent,
                                               kit::BrowserViewHooks hooks) override;

  // What the engine reads from the environment before its first profile: the sandbox (off
  // only as root, where it cannot run) and its quiet start.
  static void PrepareEngine();

 private:
  QWebEngineProfile* profile_ = nullptr;
  const std::string caFile_;
};

}  // namespace browser
