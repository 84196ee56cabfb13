#include "kit/BrowserSupport.h"

#include <dlfcn.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kit/BrowserControl.h"
#include "util/FileOps.h"

namespace kit {

namespace {

// UI thread.
struct RuntimeState {
  bool started = false;  // a start was tried (once per process: a failed start stays failed)
  std::unique_ptr<BrowserRuntime> owned;
  BrowserRuntime* runtime = nullptr;  // owned, or the tests' own
  std::vector<BrowserControl*> hosts;
};

RuntimeState& State() {
  static RuntimeState state;
  return state;
}

void AttachHosts(BrowserRuntime& runtime) {
  // A host may make others while it gets its view; each is attached once, as it registers.
  const std::vector<BrowserControl*> hosts = State().hosts;
  for (BrowserControl* host : hosts) host->AttachRuntime(runtime);
}

constexpr const char* kSurfaceName = "kit-texture-surface";

BrowserRuntime* LoadRuntime(const BrowserRuntimeSettings& settings) {
  const std::string path = std::string("./") + kBrowserLibraryPath;
  // Local symbols: the engine's libraries come with the library, and nothing of them is
  // seen by the launcher's own code.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr,
                 "launcher: the browser library cannot be loaded (%s); the activity page "
                 "stays empty\n",
                 ::dlerror());
    return nullptr;
  }
  auto factory = reinterpret_cast<BrowserFactory>(::dlsym(library, kBrowserFactoryName));
  if (!factory) {
    std::fprintf(stderr, "launcher: %s is not a browser library of this launcher\n",
                 kBrowserLibraryPath);
    return nullptr;
  }
  BrowserRuntime* runtime = factory(kBrowserInterfaceVersion, &settings);
  if (!runtime)
    std::fprintf(stderr,
                 "launcher: the browser runtime did not start; the activity page stays "
                 "empty\n");
  return runtime;
}

}  // namespace

bool BrowserSupport::LibraryPresent() { return util::IsFile(kBrowserLibraryPath); }

bool BrowserSupport::CanStart() {
  if (!LibraryPresent()) return false;
  const QString platform = QGuiApplication::platformName();
  if (platform.isEmpty() || platform == "offscreen" || platform == "minimal") return false;
  const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
  return shared && shared->isValid();
}

void BrowserSupport::PrepareWindow(QWidget& window) {
  if (window.findChild<QOpenGLWidget*>(kSurfaceName, Qt::FindDirectChildrenOnly)) return;
  auto* surface = new QOpenGLWidget(&window);
  surface->setObjectName(kSurfaceName);
  surface->setAttribute(Qt::WA_TransparentForMouseEvents);
  surface->hide();
}

bool BrowserSupport::Start(const BrowserRuntimeSettings& settings) {
  RuntimeState& state = State();
  if (state.started) {
    // A window made while the runtime runs: its hosts, in their tree by now, get their views.
    if (state.runtime) AttachHosts(*state.runtime);
    return state.runtime != nullptr;
  }
  state.started = true;
  if (!CanStart()) return false;
  state.owned.reset(LoadRuntime(settings));
  state.runtime = state.owned.get();
  if (state.runtime) AttachHosts(*state.runtime);
  return state.runtime != nullptr;
}

BrowserRuntime* BrowserSupport::Runtime() { return State().runtime; }

void BrowserSupport::CloseAll() {
  const std::vector<BrowserControl*> hosts = State().hosts;
  for (BrowserControl* host : hosts) host->ReleaseView();
}

void BrowserSupport::Shutdown() {
  RuntimeState& state = State();
  CloseAll();
  state.runtime = nullptr;
  state.owned.reset();
}

void BrowserSupport::Register(BrowserControl* host) {
  RuntimeState& state = State();
  state.hosts.push_back(host);
  if (state.runtime) host->AttachRuntime(*state.runtime);
}

void BrowserSupport::Unregister(BrowserControl* host) {
  std::vector<BrowserControl*>& hosts = State().hosts;
  hosts.erase(std::remove(hosts.begin(), hosts.end(), host), hosts.end());
}

void BrowserSupport::SetRuntimeForTesting(BrowserRuntime* runtime) {
  RuntimeState& state = State();
  // The views of a runtime that goes go with it.
  if (state.runtime) CloseAll();
  state.owned.reset();
  state.runtime = runtime;
  state.started = runtime != nullptr;
  if (runtime) AttachHosts(*runtime);
}

}  // namespace kit
