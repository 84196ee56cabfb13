// What the kit asks of the browser runtime, a library of its own in the launcher's "cef"
// folder that the launcher loads after its main window's first frame (BrowserSupport). The
// library implements these two interfaces on its browser engine and hands them out through
// one C function, so launcher.exe itself never links the engine. Both sides are built from
// this header by the same build; the interface version keeps a library of another build out.
// UI thread only: the runtime and its views live on the thread of the Qt application.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace kit {

// Raised whenever anything in this header changes shape.
inline constexpr int kBrowserInterfaceVersion = 1;

// The C function the library exports, and its type.
inline constexpr const char* kBrowserFactoryName = "LauncherCreateBrowserRuntime";

struct BrowserRuntimeSettings {
  // The runtime's cache and storage ("<launcher folder>/cef_temp").
  std::string dataFolder;
  // The authorities of the "CaFile" setting: a certificate the runtime's own store refuses
  // is taken only when its chain and host name verify against them. Empty: never taken.
  std::string caFile;
};

// What a view tells its host. Both run on the UI thread, never after the view is gone.
struct BrowserViewHooks {
  // A load the launcher asked for ended; false when it failed or the page's process ended.
  std::function<void(bool ok)> loadFinished;
  // The page asks to open an http or https address elsewhere (a link with a target,
  // window.open, a navigation away from its origin). True lets the view go there itself;
  // false keeps its page.
  std::function<bool(const std::string& address)> openAddress;
};

// One page view, owned by its host control.
class BrowserView {
 public:
  virtual ~BrowserView() = default;
  // The widget the host places over its rectangle; a child of the parent it was made with.
  virtual QWidget* widget() = 0;
  // Loads an http or https address; any other address is refused (false) and never loaded.
  virtual bool Load(const std::string& address) = 0;
  // This view shows the developer tools of `inspected` (another view of the same runtime).
  virtual void ShowDevToolsOf(BrowserView& inspected) = 0;
  // The page's zoom, so that it follows a window drawn smaller than its skin.
  virtual void SetZoom(double factor) = 0;
};

class BrowserRuntime {
 public:
  virtual ~BrowserRuntime() = default;
  // A hidden view, child of `parent`; null when the runtime cannot make one.
  virtual std::unique_ptr<BrowserView> CreateView(QWidget* parent, BrowserViewHooks hooks) = 0;
};

// The library's factory: null when `interfaceVersion` is not its own or the runtime cannot
// start. The caller owns the result and deletes it before the Qt application goes.
using BrowserFactory = BrowserRuntime* (*)(int interfaceVersion,
                                           const BrowserRuntimeSettings* settings);

}  // namespace kit
