// The optional browser runtime. Its library lies in the launcher's "cef" folder, so the
// launcher's own update carries it (the folder's files are in the launcher's version map and
// replaced through "cef_update.txt"). Without it, or where it cannot run (no display, no
// OpenGL, the engine's libraries missing), every browser control stays an empty placeholder
// and the rest of the launcher works as before. UI thread only, except LibraryPresent.
#pragma once

#include "kit/BrowserRuntime.h"

class QWidget;

namespace kit {

class BrowserControl;

// Relative to the launcher folder, the current folder after start-up.
inline constexpr const char* kBrowserLibraryPath = "cef/libbrowser.so";

class BrowserSupport {
 public:
  // Whether the library file is there. Asked before the Qt application exists: the engine
  // needs OpenGL contexts shared from the application's start.
  static bool LibraryPresent();
  // Whether a runtime may start here: the library is there, the platform shows windows (the
  // off-screen one does not draw the engine) and the application's shared OpenGL context
  // exists. Windows make browser hosts only then.
  static bool CanStart();
  // For a window that will hold browser hosts, before it is first shown. The engine's view
  // draws into a texture, which a window can show only when it hands its frames to the screen
  // through OpenGL; a window made without a widget of that kind would be made anew (a new
  // X window, placed again) when the view joins it. A hidden OpenGL widget gives it that kind
  // of surface from the start.
  static void PrepareWindow(QWidget& window);
  // Loads the library and starts its runtime, once; every host then gets its view (asked
  // again, once a runtime runs, it gives views to hosts made since). False, after one line on
  // stderr, when it cannot: the hosts stay placeholders.
  static bool Start(const BrowserRuntimeSettings& settings);
  // The running runtime, or null.
  static BrowserRuntime* Runtime();
  // Every host lets its view go (the main window's close).
  static void CloseAll();
  // Closes every view and ends the runtime; before the Qt application goes. The library
  // stays loaded: the engine cannot be unloaded from a running process.
  static void Shutdown();

  // Hosts announce themselves; a host made while a runtime runs gets its view at once.
  static void Register(BrowserControl* host);
  static void Unregister(BrowserControl* host);

  // Tests: a runtime of their own (not owned) in place of the library; null ends it.
  static void SetRuntimeForTesting(BrowserRuntime* runtime);
};

}  // namespace kit
