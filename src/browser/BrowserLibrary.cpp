// The browser library's one entry: launcher.exe finds it by name (kit::BrowserSupport).
#include <QApplication>

#include "browser/WebRuntime.h"
#include "kit/BrowserRuntime.h"

extern "C" __attribute__((visibility("default"))) kit::BrowserRuntime* LauncherCreateBrowserRuntime(
    int interfaceVersion, const kit::BrowserRuntimeSettings* settings) {
  // A launcher of another build, or one without its widgets' application, gets no runtime.
  if (interfaceVersion != kit::kBrowserInterfaceVersion || !settings ||
      !qobject_cast<QApplication*>(QCoreApplication::instance()))
    return nullptr;
  browser::WebRuntime::PrepareEngine();
  return new browser::WebRuntime(*settings);
}
